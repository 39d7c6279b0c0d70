#include "design/tv_snack_bar.h"
#include "intake/http_geocoder.h"
#include "intake/tile_loader.h"
#include "intake/tile_map_view.h"
#include "platform/key_value_store.h"
#include "qml_load_helper.h"
#include "routes_maps.h"
#include "test_backend.h"
#include "test_services.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace tovana;

class TestTileMapView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The view shows the stand-in's tiles, asking as our User-Agent; moves
    // made in code report no camera move, the person's do.
    void showsStandinTiles()
    {
        test::TestServices services;
        test::TestBackend backend;
        test::QmlLoadHelper helper;
        auto *maps = backend->area<standin::MapsArea>();
        QVERIFY(maps != nullptr);
        // The view keeps its tiles in the user's cache folder, which outlives
        // this run: a stand-in of an earlier run on the same port would have
        // left these very tiles there, and none would be asked for.
        QTemporaryDir cacheHome;
        const auto userCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cacheHome.path().toLocal8Bit());
        const auto restoreCache = qScopeGuard([&] {
            if (userCache.isEmpty())
                qunsetenv("XDG_CACHE_HOME");
            else
                qputenv("XDG_CACHE_HOME", userCache);
        });
        QTemporaryDir dir;
        QFile file(dir.filePath(u"Map.qml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nimport Tovana.Intake\nTileMapView { width: 800; height: 600 }\n");
        file.close();
        auto *view = qobject_cast<TileMapView *>(helper.load(QUrl::fromLocalFile(file.fileName())));
        QVERIFY(view != nullptr);
        QSignalSpy moved(view, &TileMapView::cameraMoved);
        QSignalSpy ended(view, &TileMapView::moveEnded);
        view->moveTo(37.7749, -122.4194, 12);
        view->setProperty("urlTemplate", backend->origin() + u"/maps/tiles/{z}/{x}/{y}.png"_s);
        QTRY_VERIFY_WITH_TIMEOUT(view->tilesShown() >= 12, TOVANA_TEST_WAIT_MS);
        QCOMPARE(maps->lastUserAgent, QByteArray("TovanaTileMapView (com.tovana_ai_mobile)"));
        // Only the visible tiles and one ring: 800x600 shows at most 5x4 tiles.
        QVERIFY2(maps->tileRequests <= 7 * 6, qPrintable(QString::number(maps->tileRequests)));
        QCOMPARE(moved.count(), 0);

        view->panBy(-256, 0);
        QCOMPARE(moved.count(), 1);
        QVERIFY(view->longitude() > -122.4194);
        view->endMove();
        QCOMPARE(ended.count(), 1);
        // The focal point keeps the centre when it moves elsewhere on screen.
        const double longitude = view->longitude();
        view->setFocalPoint({400, 200});
        QCOMPARE(view->pointFor(view->latitude(), longitude), QPointF(400, 200));
        QVERIFY(helper.warnings().isEmpty());
    }

    // The map takes the keys: the arrows move it as a drag does, a whole
    // move each, and + and - zoom.
    void keysMoveAndZoomTheMap()
    {
        test::TestServices services;
        TileMapView view;
        view.setSize({800, 600});
        view.moveTo(37.7749, -122.4194, 12);
        QSignalSpy moved(&view, &TileMapView::cameraMoved);
        QSignalSpy ended(&view, &TileMapView::moveEnded);
        const auto press = [&view](int key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &event);
            return event.isAccepted();
        };
        QVERIFY(press(Qt::Key_Left));
        QVERIFY(view.longitude() < -122.4194);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(ended.count(), 1);
        QVERIFY(press(Qt::Key_Right));
        QVERIFY(qAbs(view.longitude() + 122.4194) < 1e-9);
        QVERIFY(press(Qt::Key_Up));
        QVERIFY(view.latitude() > 37.7749);
        QVERIFY(press(Qt::Key_Down));
        QCOMPARE(ended.count(), 4);
        QVERIFY(press(Qt::Key_Plus));
        QCOMPARE(view.zoom(), 13.0);
        QVERIFY(press(Qt::Key_Minus));
        QVERIFY(press(Qt::Key_Minus));
        QCOMPARE(view.zoom(), 11.0);
        QVERIFY(!press(Qt::Key_A));
    }

    // A pointer that jumps between two events (200 px in 1 ms) glides a
    // hand's fling at most, not thousands of pixels.
    void flickSpeedIsBounded()
    {
        test::TestServices services;
        TileMapView view;
        view.setSize({800, 600});
        view.moveTo(37.7749, -122.4194, 12);
        QSignalSpy ended(&view, &TileMapView::moveEnded);
        const auto send = [&view](QEvent::Type type, QPointF at, quint64 time, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, at, at, Qt::LeftButton, buttons, Qt::NoModifier);
            event.setTimestamp(time);
            QCoreApplication::sendEvent(&view, &event);
        };
        send(QEvent::MouseButtonPress, {600, 300}, 1000, Qt::LeftButton);
        send(QEvent::MouseMove, {590, 300}, 1010, Qt::LeftButton);
        send(QEvent::MouseMove, {390, 300}, 1011, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, {390, 300}, 1012, Qt::NoButton);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, TOVANA_TEST_WAIT_MS);
        const double movedPixels = view.pointFor(37.7749, -122.4194).x() - 400;
        QVERIFY2(movedPixels < -200 && movedPixels > -2000, qPrintable(QString::number(movedPixels)));
    }

    // Fractional zooms scale the nearest level; the circle's metres follow the latitude.
    void zoomAndCircle()
    {
        test::TestServices services;
        TileMapView view;
        view.setSize({400, 400});
        view.moveTo(0, 0, 10.4);
        QCOMPARE(view.zoom(), 10.4);
        view.zoomBy(20);
        QCOMPARE(view.zoom(), 19.0);
        view.moveTo(60, 0, 10);
        // A point 1 km east of the centre lies 1000 / metres-per-pixel pixels right.
        const auto east = view.pointFor(60, 0.0179663); // about 1 km at 60 degrees north
        QVERIFY2(std::abs(east.x() - 200 - 1000 / 76.437) < 0.3, qPrintable(QString::number(east.x())));

        // A pinch draws fast (the map counts as moving) until the person lets go.
        QSignalSpy ended(&view, &TileMapView::moveEnded);
        view.pinchTo(10.5);
        QCOMPARE(view.zoom(), 10.5);
        QVERIFY(view.isMoving());
        view.endMove();
        QVERIFY(!view.isMoving());
        QCOMPARE(ended.count(), 1);
    }

    void tileLoaderCancelsUnwanted()
    {
        test::TestServices services;
        test::TestBackend backend;
        QTemporaryDir cache;
        auto *maps = backend->area<standin::MapsArea>();
        maps->tileDelayMs = 300;
        TileLoader loader(nullptr, cache.path());
        loader.setUrlTemplate(backend->origin() + u"/maps/tiles/{z}/{x}/{y}.png"_s);
        loader.want({{3, 1, 1}, {3, 2, 1}});
        QCOMPARE(loader.inFlight(), 2);
        loader.want({{3, 2, 1}});
        QCOMPARE(loader.inFlight(), 1);
        QSignalSpy ready(&loader, &TileLoader::tileReady);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, TOVANA_TEST_WAIT_MS);
        QVERIFY(loader.tile({3, 2, 1}) != nullptr);
        QCOMPARE(loader.tile({3, 2, 1})->size(), QSize(256, 256));
        QVERIFY(loader.tile({3, 1, 1}) == nullptr);
    }

    // The HTTP geocoder against the stand-in: names, candidates, failures,
    // and at most one request a second on the clock.
    void geocoderAgainstStandin()
    {
        test::TestServices services;
        test::TestBackend backend;
        auto *maps = backend->area<standin::MapsArea>();
        HttpGeocoder geocoder(backend->origin() + u"/maps/geocode"_s, services.clock());

        QString name;
        auto reverse = [&]() -> QCoro::Task<> { name = co_await geocoder.reverse(37.7600, -122.4150); }();
        QTRY_VERIFY_WITH_TIMEOUT(reverse.isReady(), TOVANA_TEST_WAIT_MS);
        QCOMPARE(name, u"Mission District, San Francisco"_s);
        QCOMPARE(maps->lastUserAgent, QByteArray("TovanaTileMapView (com.tovana_ai_mobile)"));

        // The next request waits for its slot a second after the first.
        QList<GeoPlace> places;
        auto search = [&]() -> QCoro::Task<> { places = co_await geocoder.search(u"san & co"_s); }();
        QTest::qWait(100);
        QVERIFY(maps->searches.isEmpty());
        services.clock().advance(1000);
        QTRY_VERIFY_WITH_TIMEOUT(search.isReady(), TOVANA_TEST_WAIT_MS);
        QCOMPARE(maps->searches, QStringList{u"san & co"_s});
        QVERIFY(places.isEmpty());

        services.clock().advance(1000);
        auto found = [&]() -> QCoro::Task<> { places = co_await geocoder.search(u"94110"_s); }();
        QTRY_VERIFY_WITH_TIMEOUT(found.isReady(), TOVANA_TEST_WAIT_MS);
        QCOMPARE(places.size(), 1);
        QCOMPARE(places[0].name, u"Mission District, San Francisco, California"_s);

        services.clock().advance(1000);
        bool failed = false;
        maps->reverseStatus = 503;
        auto refused = [&]() -> QCoro::Task<> {
            try {
                co_await geocoder.reverse(0, 0);
            } catch (const GeocoderError &) {
                failed = true;
            }
        }();
        QTRY_VERIFY_WITH_TIMEOUT(refused.isReady(), TOVANA_TEST_WAIT_MS);
        QVERIFY(failed);

        services.clock().advance(1000);
        failed = false;
        maps->reverseStatus = 200;
        auto nowhere = [&]() -> QCoro::Task<> {
            try {
                co_await geocoder.reverse(-60, -140); // the open ocean
            } catch (const GeocoderError &) {
                failed = true;
            }
        }();
        QTRY_VERIFY_WITH_TIMEOUT(nowhere.isReady(), TOVANA_TEST_WAIT_MS);
        QVERIFY(failed);
    }

    // The picker page without hosts: the map-unavailable state, no warnings.
    void pickerPageWithoutHosts()
    {
        test::TestServices services;
        qunsetenv("TOVANA_MAP_TILE_HOST");
        qunsetenv("TOVANA_GEOCODER_HOST");
        test::QmlLoadHelper helper;
        auto *page = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Intake"_s, u"LocationMapPicker"_s, {}, u"location_map_picker_unavailable"_s));
        QVERIFY(page != nullptr);
        QVERIFY(test::itemByName(page, u"mapUnavailable"_s)->isVisible());
        QVERIFY(!test::itemByName(page, u"tileMap"_s)->isVisible());
        QVERIFY(helper.warnings().isEmpty());
    }

    // With the stand-in's hosts the page shows the map, the radius panel and the pin's name.
    void pickerPageWithStandin()
    {
        test::TestServices services;
        test::TestBackend backend;
        services.settings().setString(u"map_tile_host"_s, backend->origin() + u"/maps/tiles"_s);
        services.settings().setString(u"geocoder_host"_s, backend->origin() + u"/maps/geocode"_s);
        test::QmlLoadHelper helper;
        auto *page = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Intake"_s, u"LocationMapPicker"_s, {}, u"location_map_picker"_s));
        QVERIFY(page != nullptr);
        auto *map = qobject_cast<TileMapView *>(test::itemByName(page, u"tileMap"_s));
        QVERIFY(map != nullptr && map->isVisible());
        QCOMPARE(map->zoom(), 11.5);
        QTRY_VERIFY_WITH_TIMEOUT(map->tilesShown() > 0, TOVANA_TEST_WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(test::itemByName(page, u"addressLine"_s)->property("text").toString(),
                                  u"San Francisco"_s, 5000);
        QCOMPARE(test::itemByName(page, u"radiusLabel"_s)->property("text").toString(), u"10 miles"_s);
        // Notices float above the bottom panel and its Confirm Location.
        QVERIFY2(TvSnackBar::instance().bottomInset() >= test::itemByName(page, u"radiusPanel"_s)->height(),
                 qPrintable(QString::number(TvSnackBar::instance().bottomInset())));

        // The radius slider takes a click on its track, and the map under it does not.
        auto *slider = test::itemByName(page, u"radiusSlider"_s);
        QVERIFY(slider != nullptr);
        QVERIFY2(slider->height() >= 22, qPrintable(QString::number(slider->height())));
        const auto centre = map->property("center");
        QTest::mouseClick(helper.window(), Qt::LeftButton, {},
                          slider->mapToScene(QPointF(slider->width() * 0.05, slider->height() / 2)).toPoint());
        QTRY_COMPARE(test::itemByName(page, u"radiusLabel"_s)->property("text").toString(), u"1 miles"_s);
        QCOMPARE(map->property("center"), centre);
        // And the arrow keys once it has the focus.
        slider->forceActiveFocus();
        QTest::keyClick(helper.window(), Qt::Key_Right);
        QTRY_COMPARE(test::itemByName(page, u"radiusLabel"_s)->property("text").toString(), u"2 miles"_s);
        QVERIFY(helper.warnings().isEmpty());
    }

    // A search that failed offers "Try again", and a click on it searches
    // again: nothing over the note takes the click.
    void failedSearchRetriesOnClick()
    {
        test::TestServices services;
        test::TestBackend backend;
        auto *maps = backend->area<standin::MapsArea>();
        services.settings().setString(u"map_tile_host"_s, backend->origin() + u"/maps/tiles"_s);
        services.settings().setString(u"geocoder_host"_s, backend->origin() + u"/maps/geocode"_s);
        test::QmlLoadHelper helper;
        auto *page = qobject_cast<QQuickItem *>(
            helper.loadType(u"Tovana.Intake"_s, u"LocationMapPicker"_s, {}, u"location_map_picker_retry"_s));
        QVERIFY(page != nullptr);
        maps->searchStatus = 500;
        QTest::mouseClick(helper.window(), Qt::LeftButton, {},
                          test::itemByName(page, u"openSearch"_s)->mapToScene({10, 10}).toPoint());
        auto *field = test::itemByName(page, u"searchField"_s);
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char key : QByteArrayLiteral("oakland"))
            QTest::keyClick(helper.window(), key);
        QTest::keyClick(helper.window(), Qt::Key_Return);
        // The geocoder takes one request a second, on the clock.
        services.clock().advance(HttpGeocoder::kMinimumSpacingMs);
        auto *retry = test::itemByName(page, u"retrySearch"_s);
        QTRY_VERIFY_WITH_TIMEOUT(retry->isVisible(), TOVANA_TEST_WAIT_MS);
        const auto asked = maps->searches.size();

        maps->searchStatus = 200;
        QTest::mouseClick(helper.window(), Qt::LeftButton, {},
                          retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
        services.clock().advance(HttpGeocoder::kMinimumSpacingMs);
        QTRY_COMPARE_WITH_TIMEOUT(maps->searches.size(), asked + 1, TOVANA_TEST_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!retry->isVisible(), TOVANA_TEST_WAIT_MS);
        QVERIFY(helper.warnings().isEmpty());
    }
};

QTEST_MAIN(TestTileMapView)
#include "tst_tile_map_view.moc"

#include "intake/http_geocoder.h"
#include "intake/location_map_picker_state.h"
#include "intake/map_hosts.h"
#include "intake/web_mercator.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;

class TestIntakeMapRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Known tiles of known places, and the way back from a pixel.
    void projection_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("tileX");
        QTest::addColumn<int>("tileY");
        QTest::newRow("origin at zoom 0") << 0.0 << 0.0 << 0 << 0 << 0;
        QTest::newRow("san francisco z12") << 37.7749 << -122.4194 << 12 << 655 << 1583;
        QTest::newRow("london z10") << 51.5074 << -0.1278 << 10 << 511 << 340;
        QTest::newRow("sydney z8") << -33.8688 << 151.2093 << 8 << 235 << 153;
        QTest::newRow("date line east z3") << 10.0 << 179.999 << 3 << 7 << 3;
        QTest::newRow("far north clamps z2") << 89.9 << 0.0 << 2 << 2 << 0;
    }
    void projection()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(int, zoom);
        QFETCH(int, tileX);
        QFETCH(int, tileY);
        const auto tile = mercator::tileAt({latitude, longitude}, zoom);
        QCOMPARE(tile, (mercator::TileIndex{zoom, tileX, tileY}));
        // Round trip through world pixels, also at a fractional zoom.
        for (const double z : {double(zoom), zoom + 0.37}) {
            const auto back = mercator::fromWorldPixel(mercator::toWorldPixel({latitude, longitude}, z), z);
            QVERIFY2(std::abs(back.latitude - mercator::clampLatitude(latitude)) < 1e-9,
                     qPrintable(QString::number(z)));
            QVERIFY(std::abs(back.longitude - longitude) < 1e-9);
        }
    }

    void metresPerPixel_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("metres");
        QTest::newRow("equator z0") << 0.0 << 0.0 << 156543.034;
        QTest::newRow("equator z10") << 0.0 << 10.0 << 152.874;
        QTest::newRow("60 degrees z10") << 60.0 << 10.0 << 76.437;
        QTest::newRow("san francisco z11.5") << 37.7749 << 11.5 << 42.734;
        QTest::newRow("south 45 z19") << -45.0 << 19.0 << 0.2111;
    }
    void metresPerPixel()
    {
        QFETCH(double, latitude);
        QFETCH(double, zoom);
        QFETCH(double, metres);
        QVERIFY2(std::abs(mercator::metresPerPixel(latitude, zoom) - metres) / metres < 1e-3,
                 qPrintable(QString::number(mercator::metresPerPixel(latitude, zoom))));
    }

    void wrapping()
    {
        QCOMPARE(mercator::wrapTileX(-1, 3), 7);
        QCOMPARE(mercator::wrapTileX(8, 3), 0);
        QCOMPARE(mercator::wrapLongitude(190.0), -170.0);
        QCOMPARE(mercator::wrapLongitude(-540.0), -180.0);
    }

    void zoomForRadius_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("zoom");
        QTest::newRow("1") << 1.0 << 13.0;
        QTest::newRow("3") << 3.0 << 13.0;
        QTest::newRow("3.5") << 3.5 << 12.5;
        QTest::newRow("5") << 5.0 << 12.5;
        QTest::newRow("10") << 10.0 << 11.5;
        QTest::newRow("15") << 15.0 << 11.0;
        QTest::newRow("15.5") << 15.5 << 10.5;
        QTest::newRow("25") << 25.0 << 10.5;
        QTest::newRow("35") << 35.0 << 10.0;
        QTest::newRow("36") << 36.0 << 9.5;
        QTest::newRow("50") << 50.0 << 9.5;
    }
    void zoomForRadius()
    {
        QFETCH(double, radius);
        QFETCH(double, zoom);
        QCOMPARE(LocationMapPickerState::zoomForRadius(radius), zoom);
    }

    // Which setting values become an origin, in a person's build and a developer's.
    void hostOrigins_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("developer");
        QTest::addColumn<QString>("origin");
        QTest::newRow("empty") << u""_s << true << u""_s;
        QTest::newRow("host name") << u"tiles.example.org"_s << false << u"https://tiles.example.org"_s;
        QTest::newRow("host with path") << u"maps.example.org/osm/"_s << false << u"https://maps.example.org/osm"_s;
        QTest::newRow("https origin") << u"https://geo.example.org"_s << false << u"https://geo.example.org"_s;
        QTest::newRow("http elsewhere refused") << u"http://tiles.example.org"_s << true << u""_s;
        QTest::newRow("http loopback, person's build") << u"http://127.0.0.1:8765/maps"_s << false << u""_s;
        QTest::newRow("http loopback, developer build")
            << u"http://127.0.0.1:8765/maps/tiles"_s << true << u"http://127.0.0.1:8765/maps/tiles"_s;
        QTest::newRow("localhost") << u"http://localhost:9/x"_s << true << u"http://localhost:9/x"_s;
        QTest::newRow("private network refused") << u"http://192.168.1.2/x"_s << true << u""_s;
        QTest::newRow("user info refused") << u"https://me:secret@tiles.example.org"_s << false << u""_s;
        QTest::newRow("query refused") << u"https://tiles.example.org/?key=abc"_s << false << u""_s;
        QTest::newRow("other scheme refused") << u"ftp://tiles.example.org"_s << true << u""_s;
    }
    void hostOrigins()
    {
        QFETCH(QString, value);
        QFETCH(bool, developer);
        QFETCH(QString, origin);
        QCOMPARE(MapHosts::originFor(value, developer), origin);
    }

    void placeNames_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::newRow("district and town")
            << R"({"name":"x","address":{"suburb":"Mission District","city":"San Francisco"}})"_ba
            << u"Mission District, San Francisco"_s;
        QTest::newRow("town only") << R"({"address":{"town":"Sausalito","state":"California"}})"_ba << u"Sausalito"_s;
        QTest::newRow("own name") << R"({"name":"Golden Gate Park","address":{}})"_ba << u"Golden Gate Park"_s;
        QTest::newRow("first parts of the full name")
            << R"({"display_name":"Pier 39, Embarcadero, San Francisco, CA"})"_ba << u"Pier 39, Embarcadero"_s;
        QTest::newRow("markup stays text, controls go")
            << "{\"name\":\"<b>Bold</b>\\u0007 \\u202eTown\"}"_ba << u"<b>Bold</b> Town"_s;
        QTest::newRow("nothing") << R"({"address":{}})"_ba << u""_s;
    }
    void placeNames()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QCOMPARE(HttpGeocoder::shortName(QJsonDocument::fromJson(json).object()), name);
    }

    void searchAnswers()
    {
        const auto places = HttpGeocoder::placesOf(
            R"([{"display_name":"Oakland, California","lat":"37.8044","lon":"-122.2712"},
                {"display_name":"No point"},
                {"display_name":"Out of range","lat":"137","lon":"0"},
                {"display_name":"Numbers","lat":1.5,"lon":2.5}])"_ba);
        QCOMPARE(places.size(), 2);
        QCOMPARE(places[0], (GeoPlace{u"Oakland, California"_s, 37.8044, -122.2712}));
        QCOMPARE(places[1].name, u"Numbers"_s);
        QVERIFY_THROWS_EXCEPTION(GeocoderError, HttpGeocoder::placesOf(R"({"error":"x"})"_ba));
    }
};

QTEST_GUILESS_MAIN(TestIntakeMapRules)
#include "tst_intake_map_rules.moc"

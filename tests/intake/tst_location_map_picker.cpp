/*
 * Drives LocationMapPickerState on a manual clock, with a fake geocoder, a fake position source
 * and a recording receiver in place of the real ones. A test starts the picker, feeds it camera
 * moves, keystrokes or button presses, advances the clock until a lookup is due, and then answers
 * or fails that lookup by its index. The fakes keep what was asked, so tests check both the
 * requests and the state after each answer. Clock and answers take effect through the event loop,
 * so the helpers settle it before anything is compared.
 */
#include "intake/location_map_picker_state.h"
#include "platform/geocoder.h"
#include "platform/key_value_store.h"
#include "platform/position_provider.h"
#include "test_services.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tovana;
using Access = PositionProvider::Access;

namespace {
// Stands for the connect screen's state: what confirmLocalPin received.
class PinReceiver : public QObject
{
    Q_OBJECT
public:
    QList<QVariantList> calls;
    // Q_INVOKABLE puts the method in the meta-object, so it can be called by name without a shared
    // interface. The arguments are stored in order, which lets a test compare a whole call with
    // one QVariantList.
    Q_INVOKABLE void confirmLocalPin(double latitude, double longitude, const QString &name, double radiusMiles)
    {
        calls.append({latitude, longitude, name, radiusMiles});
    }
};

// A picker on virtual time with a fake geocoder and position source.
struct PickerFixture
{
    // The picker is declared last and so destroyed first, while the services, fakes and receiver
    // it was given pointers to still exist. Keep it below them.
    test::TestServices services;
    FakeGeocoder geocoder;
    FakePositionProvider positions;
    PinReceiver receiver;
    LocationMapPickerState picker;

    // Access is set before start(), which asks for a position at once when access is already
    // granted. The Denied default keeps position requests out of tests that are not about them.
    explicit PickerFixture(Access access = Access::Denied)
    {
        positions.access = access;
        picker.setServices(&services.root());
        picker.setGeocoder(&geocoder);
        picker.setPositionProvider(&positions);
        picker.setTileUrlTemplate(u"https://127.0.0.2/{z}/{x}/{y}.png"_s);
        picker.setReceiver(&receiver);
    }
    // Empty variants mean that no pin is stored, so the picker opens at its default centre,
    // 37.7749, -122.4194.
    void start(QVariant latitude = {}, QVariant longitude = {}, double radius = 10)
    {
        picker.start(latitude, longitude, radius);
    }
    // Settling after the jump lets the picker send whatever fell due, so a test can count lookups
    // right after this returns.
    void advance(qint64 ms)
    {
        services.clock().advance(ms);
        test::ManualClock::settle();
    }
    // Counts the reverse lookups asked so far, answered ones included, so the number only grows.
    // The first centre accounts for one of them.
    [[nodiscard]] int reverseLookups() const
    {
        return int(std::count_if(geocoder.lookups().cbegin(), geocoder.lookups().cend(),
                                 [](const auto &l) { return l.reverse; }));
    }
    // Search texts in the order they were asked, without the reverse lookups that share the same
    // list.
    [[nodiscard]] QStringList searches() const
    {
        QStringList texts;
        for (const auto &l : geocoder.lookups())
            if (!l.reverse)
                texts.append(l.text);
        return texts;
    }
    // The fakes' answers resume the picker's coroutines through the event loop.
    void answerReverse(int index, const QString &name)
    {
        geocoder.answerReverse(index, name);
        test::ManualClock::settle();
    }
    void answerSearch(int index, const QList<GeoPlace> &places)
    {
        geocoder.answerSearch(index, places);
        test::ManualClock::settle();
    }
    void fail(int index)
    {
        geocoder.fail(index);
        test::ManualClock::settle();
    }
    void givePosition(double latitude, double longitude)
    {
        positions.givePosition(latitude, longitude);
        test::ManualClock::settle();
    }
    void failPosition()
    {
        positions.failPosition();
        test::ManualClock::settle();
    }
    // Settled before returning, so that any question about access is over and the test can go on
    // to answer the position request.
    void goToCurrentLocation()
    {
        picker.goToCurrentLocation();
        test::ManualClock::settle();
    }
    // Index of the newest lookup of either kind, or -1 when there is none. Reverse lookups and
    // searches share one numbering: after the first centre's lookup at 0, the first search is 1.
    [[nodiscard]] int last() const { return int(geocoder.lookups().size()) - 1; }
};
} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot it is named after.
class TestLocationMapPicker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startValues_data()
    {
        QTest::addColumn<QVariant>("latitude");
        QTest::addColumn<QVariant>("longitude");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("expectedLatitude");
        QTest::addColumn<double>("expectedLongitude");
        QTest::addColumn<double>("expectedRadius");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QString>("label");
        QTest::newRow("no pin: the default centre")
            << QVariant() << QVariant() << 10.0 << 37.7749 << -122.4194 << 10.0 << false << u"10 miles"_s;
        // The radius keeps its fraction and only the label rounds: 10.4 stays 10.4 but reads "10
        // miles".
        QTest::newRow("stored pin") << QVariant(40.7) << QVariant(-74.0) << 10.4 << 40.7 << -74.0 << 10.4 << false
                                    << u"10 miles"_s;
        // 1 mile is the least radius, so 0.5 is raised to it. The label has no singular form.
        QTest::newRow("half a mile opens at one")
            << QVariant() << QVariant() << 0.5 << 37.7749 << -122.4194 << 1.0 << false << u"1 miles"_s;
        // The short range ends at 15, so a larger starting radius has to open the long one or the
        // slider could not show it.
        QTest::newRow("16 opens the long range")
            << QVariant() << QVariant() << 16.0 << 37.7749 << -122.4194 << 16.0 << true << u"16 miles"_s;
        QTest::newRow("80 clamps to 50") << QVariant() << QVariant() << 80.0 << 37.7749 << -122.4194 << 50.0 << true
                                         << u"50 miles"_s;
        // Each coordinate is checked by itself: 123 is no latitude and gives way to the default,
        // while the longitude 5 is kept.
        QTest::newRow("a latitude out of range")
            << QVariant(123.0) << QVariant(5.0) << 10.0 << 37.7749 << 5.0 << 10.0 << false << u"10 miles"_s;
    }
    void startValues()
    {
        QFETCH(QVariant, latitude);
        QFETCH(QVariant, longitude);
        QFETCH(double, radius);
        QFETCH(double, expectedLatitude);
        QFETCH(double, expectedLongitude);
        QFETCH(double, expectedRadius);
        QFETCH(bool, extended);
        QFETCH(QString, label);
        PickerFixture f;
        f.start(latitude, longitude, radius);
        QCOMPARE(f.picker.latitude(), expectedLatitude);
        QCOMPARE(f.picker.longitude(), expectedLongitude);
        QCOMPARE(f.picker.radiusMiles(), expectedRadius);
        QCOMPARE(f.picker.showExtendedRange(), extended);
        QCOMPARE(f.picker.sliderMaximum(), extended ? 50.0 : 15.0);
        QCOMPARE(f.picker.radiusLabel(), label);
        // The metres come from the exact radius, not the rounded label: 10.4 miles give 16737.136,
        // where 10 would give 16093.4.
        QCOMPARE(f.picker.radiusMetres(), expectedRadius * 1609.34);
        // The first centre is named at once; the address line waits for it.
        QCOMPARE(f.reverseLookups(), 1);
        QVERIFY(f.picker.isLoadingAddress());
        QCOMPARE(f.picker.addressLine(), u"Finding location..."_s);
    }

    void radiusAndRange()
    {
        PickerFixture f;
        // 20 lies above the short range's 15, so the long range is open from the start and the
        // upper limit met below is 50.
        f.start({}, {}, 20);
        QVERIFY(f.picker.showExtendedRange());
        f.picker.setRadius(0);
        QCOMPARE(f.picker.radiusMiles(), 1.0);
        f.picker.setRadius(51);
        QCOMPARE(f.picker.radiusMiles(), 50.0);
        // Back above 15, so that closing the long range has something to cut: 20 becomes 15.
        f.picker.setRadius(20);
        QSignalSpy moved(&f.picker, &LocationMapPickerState::moveMapTo);
        f.picker.toggleRange(); // "Less" at 20 miles
        QVERIFY(!f.picker.showExtendedRange());
        QCOMPARE(f.picker.radiusMiles(), 15.0);
        QCOMPARE(f.picker.sliderMaximum(), 15.0);
        f.picker.toggleRange(); // "More" keeps the radius
        QCOMPARE(f.picker.radiusMiles(), 15.0);
        QCOMPARE(f.picker.sliderMaximum(), 50.0);
        QCOMPARE(moved.count(), 0); // the map neither moves nor zooms
    }

    // "Finding area..." while dragging; one lookup 100 ms after the last move end.
    void reverseLookupAfterMoves()
    {
        PickerFixture f;
        f.start();
        f.answerReverse(0, u"Mission District, San Francisco"_s);
        QCOMPARE(f.picker.placeName(), u"Mission District, San Francisco"_s);
        QVERIFY(!f.picker.statusVisible());

        f.picker.cameraMoved(37.78, -122.41);
        QVERIFY(f.picker.isMoving());
        QVERIFY(f.picker.statusVisible());
        f.picker.moveEnded(37.79, -122.40);
        QVERIFY(!f.picker.isMoving());
        f.advance(99);
        QCOMPARE(f.reverseLookups(), 1);
        // A second drag within the wait starts it anew.
        f.picker.cameraMoved(37.80, -122.40);
        // 149 ms have now passed since the first move end, more than its 100 ms wait. Had the
        // second drag not dropped that wait, the count below would already be 2.
        f.advance(50);
        f.picker.moveEnded(37.81, -122.39);
        f.advance(99);
        QCOMPARE(f.reverseLookups(), 1);
        f.advance(1);
        QCOMPARE(f.reverseLookups(), 2);
        // The lookup asks about the last move end, not about the 37.79 where the first drag
        // stopped.
        QCOMPARE(f.geocoder.lookups().last().latitude, 37.81);
        QCOMPARE(f.geocoder.lookups().last().longitude, -122.39);
        QVERIFY(f.picker.statusVisible());
        f.answerReverse(1, u"North Beach, San Francisco"_s);
        QCOMPARE(f.picker.placeName(), u"North Beach, San Francisco"_s);
        QVERIFY(!f.picker.statusVisible());
    }

    // A slow answer about an earlier spot never names a later one; nothing
    // applies after the page closed; a failure reads "Unknown location".
    void staleAndFailedAnswers()
    {
        PickerFixture f;
        f.start();
        f.picker.cameraMoved(37.8, -122.3);
        f.picker.moveEnded(37.8, -122.3);
        f.advance(100);
        QCOMPARE(f.reverseLookups(), 2);
        // Answered in reverse order: the newer lookup first, then the older one, which must not
        // overwrite it.
        f.answerReverse(1, u"Oakland"_s);
        f.answerReverse(0, u"San Francisco"_s); // the first centre's answer, late
        QCOMPARE(f.picker.placeName(), u"Oakland"_s);
        QVERIFY(!f.picker.isLoadingAddress());

        // Moving while a lookup runs makes its answer stale too.
        f.picker.moveEnded(37.9, -122.3);
        f.advance(100);
        // No newer lookup has been asked here, so it is the move alone that makes the running one
        // stale.
        f.picker.cameraMoved(38.0, -122.3);
        f.answerReverse(f.last(), u"Berkeley"_s);
        QCOMPARE(f.picker.placeName(), u"Oakland"_s);

        f.picker.moveEnded(38.0, -122.3);
        f.advance(100);
        // On failure the name and the address line part ways: the name reads "Unknown location",
        // while the line falls back to the search hint.
        f.fail(f.last());
        QCOMPARE(f.picker.placeName(), u"Unknown location"_s);
        QVERIFY(f.picker.addressIsHint());
        QCOMPARE(f.picker.addressLine(), u"Search city, zip code, or address..."_s);

        f.picker.moveEnded(38.1, -122.3);
        f.advance(100);
        // Closing does not withdraw the lookup from the fake, which still answers it. The name
        // staying as the failure left it shows that the answer was ignored.
        f.picker.close();
        f.answerReverse(f.last(), u"Vallejo"_s);
        QCOMPARE(f.picker.placeName(), u"Unknown location"_s);
    }

    // One search 500 ms after the last keystroke; blank text clears without one.
    void searchWhileTyping()
    {
        PickerFixture f;
        f.start();
        f.picker.enterSearchMode();
        QVERIFY(f.picker.isSearchMode());
        for (const auto &text : {u"S"_s, u"Sa"_s, u"San"_s}) {
            f.picker.setSearchText(text);
            // Each keystroke restarts the 500 ms wait. After the loop 120 ms have passed since
            // "San", so the 380 below complete it. "S" is 740 ms old by then, and a wait of its
            // own would have added a search.
            f.advance(120);
        }
        QVERIFY(f.searches().isEmpty());
        f.advance(380);
        QCOMPARE(f.searches(), QStringList{u"San"_s});
        QVERIFY(f.picker.isSearching());
        f.answerSearch(f.last(), {{u"San Jose, California"_s, 37.3382, -121.8863},
                                  {u"San Francisco, California"_s, 37.7749, -122.4194}});
        QVERIFY(!f.picker.isSearching());
        QCOMPARE(f.picker.searchResults().size(), 2);

        // Spaces alone count as blank. The full 500 ms then pass, so a search still waiting would
        // show up in the count.
        f.picker.setSearchText(u"   "_s);
        f.advance(500);
        QCOMPARE(f.searches().size(), 1);
        QVERIFY(f.picker.searchResults().isEmpty());

        // Submitting searches at once; a failure leaves no results and says
        // so, and a retry asks again.
        f.picker.submitSearch(u"Nowhere"_s);
        QCOMPARE(f.searches().last(), u"Nowhere"_s);
        f.fail(f.last());
        QVERIFY(f.picker.searchResults().isEmpty());
        QVERIFY(!f.picker.isSearching());
        QVERIFY(f.picker.searchFailed());
        QCOMPARE(f.picker.searchNote(), QString::fromLatin1(LocationMapPickerState::kSearchFailed));
        // The retry repeats the failed text without the typing delay, making three searches:
        // "San", "Nowhere" and "Nowhere" again. The failure note goes while it runs.
        f.picker.retrySearch();
        QCOMPARE(f.searches().size(), 3);
        QCOMPARE(f.searches().last(), u"Nowhere"_s);
        QVERIFY(f.picker.searchNote().isEmpty());
        // An empty answer is a success: it clears the failure and shows the note for no places
        // instead.
        f.answerSearch(f.last(), {});
        QVERIFY(!f.picker.searchFailed());
        QCOMPARE(f.picker.searchNote(), QString::fromLatin1(LocationMapPickerState::kNoPlaces));

        // The close cross empties the field and the results.
        f.picker.submitSearch(u"Oak"_s);
        // Leaves while the search for "Oak" is still running, so the answer that follows must not
        // bring results back.
        f.picker.leaveSearchMode();
        f.answerSearch(f.last(), {{u"Oakland"_s, 37.8, -122.27}});
        QVERIFY(!f.picker.isSearchMode());
        QVERIFY(f.picker.searchText().isEmpty());
        QVERIFY(f.picker.searchResults().isEmpty());
    }

    void choosingAResult()
    {
        PickerFixture f;
        f.start({}, {}, 10);
        f.picker.enterSearchMode();
        f.picker.submitSearch(u"Oak"_s);
        f.answerSearch(f.last(), {{u"Oakland, California"_s, 37.8044, -122.2712}});
        QSignalSpy moved(&f.picker, &LocationMapPickerState::moveMapTo);
        // The name comes from the chosen result itself, so it is there at once, without a reverse
        // lookup.
        f.picker.chooseResult(0);
        QCOMPARE(f.picker.latitude(), 37.8044);
        QCOMPARE(f.picker.longitude(), -122.2712);
        QCOMPARE(f.picker.placeName(), u"Oakland, California"_s);
        QVERIFY(!f.picker.isSearchMode());
        QCOMPARE(moved.count(), 1);
        // The third value is the zoom, which follows the radius: 11.5 for 10 miles here, 13.0 for
        // the 3 miles in devicePosition.
        QCOMPARE(moved.first(), (QVariantList{37.8044, -122.2712, 11.5}));
        // The first centre's lookup, still running, no longer names it.
        f.answerReverse(0, u"San Francisco"_s);
        QCOMPARE(f.picker.placeName(), u"Oakland, California"_s);
    }

    // "asked" counts the permission questions. Only Denied leads to one: DeniedForever and
    // Unavailable go straight to their messages, and Granted needs none. Access travels as an int
    // and is cast back in devicePosition.
    void devicePosition_data()
    {
        QTest::addColumn<int>("access");
        QTest::addColumn<int>("afterAsking");
        QTest::addColumn<bool>("positionGiven");
        QTest::addColumn<QString>("snackBar");
        QTest::addColumn<int>("asked");
        QTest::newRow("granted") << int(Access::Granted) << int(Access::Granted) << true << u""_s << 0;
        QTest::newRow("denied, then allowed") << int(Access::Denied) << int(Access::Granted) << true << u""_s << 1;
        QTest::newRow("denied again") << int(Access::Denied) << int(Access::Denied) << false
                                      << u"Location permission is required"_s << 1;
        QTest::newRow("denied for good") << int(Access::DeniedForever) << int(Access::DeniedForever) << false
                                         << u"Location permission is required"_s << 0;
        QTest::newRow("no source") << int(Access::Unavailable) << int(Access::Unavailable) << false
                                   << u"Could not determine your location"_s << 0;
    }
    void devicePosition()
    {
        QFETCH(int, access);
        QFETCH(int, afterAsking);
        QFETCH(bool, positionGiven);
        QFETCH(QString, snackBar);
        QFETCH(int, asked);
        PickerFixture f{Access(access)};
        f.positions.accessAfterAsking = Access(afterAsking);
        f.start({}, {}, 3);
        // At start the dot comes only with access already granted; the map stays.
        QCOMPARE(f.positions.positionRequests, access == int(Access::Granted) ? 1 : 0);
        // The spies are attached after start(), so they record only what goToCurrentLocation
        // brings about.
        QSignalSpy moved(&f.picker, &LocationMapPickerState::moveMapTo);
        QSignalSpy snacks(&f.picker, &LocationMapPickerState::snackBar);
        const int lookupsBefore = f.reverseLookups();

        f.goToCurrentLocation();
        QCOMPARE(f.positions.requests, asked);
        if (positionGiven) {
            QVERIFY(f.picker.isLocating());
            f.givePosition(37.87, -122.27);
            QCOMPARE(f.picker.latitude(), 37.87);
            QVERIFY(f.picker.hasDevicePosition());
            QCOMPARE(moved.count(), 1);
            QCOMPARE(moved.first(), (QVariantList{37.87, -122.27, 13.0}));
            // The new centre is looked up as soon as the position arrives; the clock is not
            // advanced for the 100 ms that follow a drag.
            QCOMPARE(f.reverseLookups(), lookupsBefore + 1);
        } else {
            QCOMPARE(moved.count(), 0);
            QCOMPARE(f.picker.latitude(), 37.7749);
            QCOMPARE(snacks.count(), 1);
            QCOMPARE(snacks.first().first().toString(), snackBar);
        }
        QVERIFY(!f.picker.isLocating());
    }

    void positionFailure()
    {
        PickerFixture f(Access::Granted);
        f.start();
        f.failPosition(); // the background fetch: only logged
        QVERIFY(!f.picker.hasDevicePosition());
        QSignalSpy snacks(&f.picker, &LocationMapPickerState::snackBar);
        f.goToCurrentLocation();
        f.failPosition();
        QCOMPARE(snacks.count(), 1);
        QCOMPARE(snacks.first().first().toString(), u"Could not determine your location"_s);
        QVERIFY(!f.picker.isLocating());
        // A position that arrives after the page closed moves nothing.
        f.goToCurrentLocation();
        f.picker.close();
        f.givePosition(1, 2);
        QCOMPARE(f.picker.latitude(), 37.7749);
    }

    // Without hosts there is neither map nor search; a set host is https.
    void hostsFromSettings()
    {
        {
            // Built without PickerFixture, which hands the picker a geocoder and a tile template;
            // here both must come from the settings.
            test::TestServices services;
            LocationMapPickerState picker;
            picker.setServices(&services.root());
            FakePositionProvider positions;
            picker.setPositionProvider(&positions);
            // Cleared so that hosts set in the environment of whoever runs the test cannot make
            // the map or search available.
            qunsetenv("TOVANA_MAP_TILE_HOST");
            qunsetenv("TOVANA_GEOCODER_HOST");
            picker.start({}, {}, 10);
            QVERIFY(!picker.mapAvailable());
            QVERIFY(!picker.searchAvailable());
            // Without a geocoder, entering search mode does nothing.
            picker.enterSearchMode();
            QVERIFY(!picker.isSearchMode());
        }
        test::TestServices services;
        // Addresses that need no name lookup: a lookup thread still running
        // when the test ends would outlive the network statics.
        services.settings().setString(u"map_tile_host"_s, u"127.0.0.2"_s);
        services.settings().setString(u"geocoder_host"_s, u"127.0.0.3"_s);
        LocationMapPickerState picker;
        picker.setServices(&services.root());
        FakePositionProvider positions;
        picker.setPositionProvider(&positions);
        picker.start({}, {}, 10);
        QVERIFY(picker.mapAvailable());
        QCOMPARE(picker.tileUrlTemplate(), u"https://127.0.0.2/{z}/{x}/{y}.png"_s);
        QVERIFY(picker.searchAvailable());
    }

    // Confirmation hands the four values over once, also mid-lookup.
    void confirmOnce()
    {
        PickerFixture f;
        f.start({}, {}, 10);
        f.answerReverse(0, u"Mission District, San Francisco"_s);
        // The centre changes at once, but its name waits for a lookup 100 ms later. Confirming in
        // between therefore sends the new coordinates with the previous name.
        f.picker.moveEnded(37.76, -122.42);
        f.picker.setRadius(12);
        QSignalSpy closes(&f.picker, &LocationMapPickerState::closeRequested);
        f.picker.confirm();
        // The second confirm must neither call the receiver nor ask to close again.
        f.picker.confirm();
        QCOMPARE(f.receiver.calls.size(), 1);
        QCOMPARE(f.receiver.calls.first(), (QVariantList{37.76, -122.42, u"Mission District, San Francisco"_s, 12.0}));
        QCOMPARE(closes.count(), 1);
        // The pending lookup never runs for a closed page.
        f.advance(100);
        QCOMPARE(f.reverseLookups(), 1);
    }
};

// The guiless main creates only a QCoreApplication, which is enough because the picker's state is
// tested without any view. The moc include after it is needed because the Q_OBJECT classes are
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestLocationMapPicker)
#include "tst_location_map_picker.moc"

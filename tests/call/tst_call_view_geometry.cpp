// The call view's geometry, texts and choices, without a window.
#include "call_view_geometry.h"
#include "call_view_singleton.h"

#include <QTest>

using namespace tovana;
using namespace tovana::callview;
using namespace Qt::StringLiterals;

namespace {

// Builds one attendee for the tile tests. Passing an empty optional leaves the tile unset, so a
// row can describe a camera that is on while its video has not arrived, as distinct from a camera
// that is off.
MeetingAttendee attendee(const QString &id, bool videoOn, std::optional<int> tile, QSize size = {640, 360})
{
    MeetingAttendee a;
    a.attendeeId = id;
    a.externalUserId = u"user-"_s + id;
    a.videoOn = videoOn;
    if (tile)
        a.tile = MeetingVideoTile{*tile, size};
    return a;
}

} // namespace

// Each slot named with a _data suffix fills a table, and Qt Test then runs the slot of the same
// name once per row. QFETCH reads a cell and QTEST compares a result with the cell of the named
// column. Column names are matched as strings and types at run time, so a renamed or retyped
// column fails when the test runs, not when it builds. The functions under test take plain values,
// so the slots share no state and can run in any order.
class TestCallViewGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grid_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<qreal>("aspect");
        // The cell is what remains after taking 24 off each dimension and 8 for each gap between
        // cells. One column gives 599 - 24 = 575 wide, and two rows give (800 - 24 - 8) / 2 = 384
        // high.
        QTest::newRow("two, narrow: one column") << 2 << 599.0 << 800.0 << 1 << 2 << (575.0 / 384.0);
        // At exactly 600 two people move side by side: (600 - 24 - 8) / 2 = 284 wide and 400 - 24
        // = 376 high.
        QTest::newRow("two, wide: two columns") << 2 << 600.0 << 400.0 << 2 << 1 << (284.0 / 376.0);
        // From three people on, the narrow-width rule no longer applies. The raw cell is 134 by
        // 384, a ratio of about 0.35, which is raised to the lower limit of 0.5.
        QTest::newRow("three always two columns") << 3 << 300.0 << 800.0 << 2 << 2 << 0.5;
        // A single person in a wide area still gets two columns, so the cell is 784 by 96. Its
        // ratio of about 8.2 is cut to the upper limit of 2.
        QTest::newRow("very wide cell held at 2") << 1 << 1600.0 << 120.0 << 2 << 1 << 2.0;
        QTest::newRow("very tall cell held at 0.5") << 2 << 200.0 << 2000.0 << 1 << 2 << 0.5;
    }
    void grid()
    {
        QFETCH(int, count);
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        QTEST(gridColumns(count, width), "columns");
        QTEST(gridRows(count, gridColumns(count, width)), "rows");
        // The aspect is taken from the computed cell size, so this one comparison covers the
        // column choice, the spacing and the limits together.
        QTEST(gridCellAspect(gridCellSize(count, width, height, 0)), "aspect");
    }

    void twoPersonLayouts()
    {
        // The split view changes over at the same width as the two-person grid: 599 stacks, 600
        // sits side by side.
        QVERIFY(!splitSideBySide(599));
        QVERIFY(splitSideBySide(600));
        // An index past the end becomes the last one, 2 of 3, and a negative one becomes 0.
        QCOMPARE(clampedPinnedIndex(7, 3), 2);
        QCOMPARE(clampedPinnedIndex(-1, 3), 0);
        // With no entries the result is still 0, which is not a valid index into an empty list, so
        // the count has to be checked before using it.
        QCOMPARE(clampedPinnedIndex(4, 0), 0);
        // Either the flag or a count of three makes a group; two people without the flag stay a
        // one-to-one call.
        QVERIFY(!isGroupCall(false, 2));
        QVERIFY(isGroupCall(true, 2));
        QVERIFY(isGroupCall(false, 3));
    }

    void cornersAndClamping_data()
    {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QPointF>("clamped");
        QTest::newRow("inside stays") << QPointF(300, 200) << QSizeF(1280, 720) << QPointF(300, 200);
        QTest::newRow("past the left and top edges") << QPointF(-50, -3) << QSizeF(1280, 720) << QPointF(8, 8);
        // The far limits leave a margin of 8 beyond the 140 by 186 frame: 1280 - 140 - 8 = 1132
        // and 720 - 186 - 8 = 526.
        QTest::newRow("past the right and bottom") << QPointF(1500, 900) << QSizeF(1280, 720) << QPointF(1132, 526);
        // A default QSizeF is invalid, with both sides -1. Clamping against it would move the
        // frame to the margin before the layout is known, so the position has to pass through
        // untouched.
        QTest::newRow("no area yet: unchanged") << QPointF(-50, 900) << QSizeF() << QPointF(-50, 900);
        // Here the upper limit, 100 - 140 - 8 = -48, lies below the lower limit of 8. The lower
        // one must win, which std::clamp does not guarantee because it requires ordered bounds.
        QTest::newRow("area narrower than the frame") << QPointF(40, 40) << QSizeF(100, 100) << QPointF(8, 8);
    }
    void cornersAndClamping()
    {
        QFETCH(QPointF, position);
        QFETCH(QSizeF, area);
        QTEST(clampPosition(position, {140, 186}, area), "clamped");
    }

    void cornerPlaces()
    {
        // In a 1280-wide area the self-view first rests at (1132, 8).
        QCOMPARE(cornerPosition(PiPCorner::topRight, 1280, 140), QPointF(1132, 8));
        QCOMPARE(cornerPosition(PiPCorner::topLeft, 1280, 140), QPointF(8, 8));
        // Despite its name, this corner rests at the same place as the top right one.
        QCOMPARE(cornerPosition(PiPCorner::bottomLeft, 1280, 140), QPointF(1132, 8));
        // The enlarged frame is 1.43 times the small one on both sides: 140 becomes 200.2 and 186
        // becomes 265.98.
        QCOMPARE(largeSize({140, 186}), QSizeF(200.2, 265.98));
    }

    // A release is handled in one of two ways: a flick picks the corner from the velocity,
    // anything slower picks the nearest corner from the release point. The before and corner
    // columns hold PiPCorner values as ints, where 0 is the left place, 1 the right one, and 2 the
    // odd corner that behaves like the right.
    void snapAndFlick_data()
    {
        QTest::addColumn<QPointF>("release");
        QTest::addColumn<qreal>("distance");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QPointF>("velocity");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("corner");
        // Corner places in a 1000-wide area: (8, 8) and (852, 8); half-way is x 430.
        QTest::newRow("slow, nearer the left") << QPointF(300, 200) << 100.0 << qint64(500) << QPointF() << 1 << 0;
        // 430 is (8 + 852) / 2, and a tie goes to the right.
        QTest::newRow("slow, exactly half-way") << QPointF(430, 200) << 100.0 << qint64(500) << QPointF() << 0 << 1;
        // 200 px in 200 ms is an average of 1000 px per second, which does not count as a flick,
        // so the release point decides.
        QTest::newRow("200 px in 200 ms snaps")
            << QPointF(300, 50) << 200.0 << qint64(200) << QPointF(-1000, 0) << 1 << 0;
        // At 2000 px per second this is a flick. The release at 700 is nearer the right place, so
        // the expected left corner can come only from the velocity.
        QTest::newRow("200 px in 100 ms flicks left")
            << QPointF(700, 50) << 200.0 << qint64(100) << QPointF(-2000, 100) << 1 << 0;
        QTest::newRow("flick right") << QPointF(100, 50) << 200.0 << qint64(100) << QPointF(2000, 100) << 0 << 1;
        // Vertical movement dominates, so the small rightward part of the velocity is ignored and
        // the previous corner stays.
        QTest::newRow("downward flick keeps the corner")
            << QPointF(100, 300) << 200.0 << qint64(50) << QPointF(100, 3000) << 0 << 0;
        // Keeping the corner also normalizes it: the odd corner 2 comes back as 1. Snapping from x
        // 100 would have given 0 instead.
        QTest::newRow("upward flick from the odd corner")
            << QPointF(100, 50) << 200.0 << qint64(50) << QPointF(0, -3000) << 2 << 1;
        // With zero elapsed time there is no speed to compute, so the gesture must fall back to
        // snapping. The release at 800 gives the right corner, although the velocity points left.
        QTest::newRow("no time at all is no flick")
            << QPointF(800, 50) << 50.0 << qint64(0) << QPointF(-9000, 0) << 0 << 1;
    }
    void snapAndFlick()
    {
        QFETCH(QPointF, release);
        QFETCH(qreal, distance);
        QFETCH(qint64, elapsedMs);
        QFETCH(QPointF, velocity);
        QFETCH(int, before);
        // The speed test uses the distance and time of the whole drag, while the direction comes
        // from the separate velocity value.
        const auto corner = isFlick(distance, elapsedMs) ? flickCorner(velocity, static_cast<PiPCorner>(before))
                                                         : nearestCorner(release, 1000, 140);
        QTEST(static_cast<int>(corner), "corner");
    }

    void pinch_data()
    {
        QTest::addColumn<qreal>("rotation");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("endsLarge");
        // 140 x 1.1 = 154 and 186 x 1.1 = 204.6, inside the limits but not enough growth to end
        // large.
        QTest::newRow("to 1.1: back to small") << 0.0 << 1.1 << true << QSizeF(154, 204.6) << false;
        // Scaling by 3 would give 420 by 558, which is cut to the maximum of 200 by 266. That
        // width is slightly below the large size of 200.2, so ending large must not require
        // reaching the full large size.
        QTest::newRow("to the maximum: large") << 0.02 << 3.0 << true << QSizeF(200, 266) << true;
        QTest::newRow("below the minimum") << 0.0 << 0.2 << true << QSizeF(80, 106) << false;
        // Rotation is in radians, and 5 degrees is about 0.08727, so 0.0873 is just over. The sign
        // does not matter, as the next row shows.
        QTest::newRow("turned past 5 degrees") << 0.0873 << 1.4 << false << QSizeF() << false;
        QTest::newRow("turned back past 5 degrees") << -0.09 << 1.4 << false << QSizeF() << false;
    }
    void pinch()
    {
        QFETCH(qreal, rotation);
        QFETCH(qreal, scale);
        QTEST(pinchAccepted(rotation), "accepted");
        // A rejected pinch has no size to check. The size and endsLarge cells of those rows are
        // only fillers, needed because a row must supply every column.
        if (!pinchAccepted(rotation))
            return;
        const QSizeF small(140, 186);
        const auto size = pinchSize(small, scale, {80, 106}, {200, 266});
        QTEST(size, "size");
        // The decision is made on the size after limiting, not on the raw scale.
        QTEST(pinchEndsLarge(size, small, largeSize(small)), "endsLarge");
    }

    void cornerTargets_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("top left pulled inside") << 0 << QSizeF(1280, 800) << QRectF(0, 0, 200, 240);
        // The target is 200 wide, so it starts at 1280 - 200 = 1080, flush with the right edge.
        QTest::newRow("top right") << 1 << QSizeF(1280, 800) << QRectF(1080, 0, 200, 240);
        QTest::newRow("odd corner as top right") << 2 << QSizeF(1280, 800) << QRectF(1080, 0, 200, 240);
        // 150 - 200 would be -50, so the origin is held at 0 and the target runs over the far
        // edges instead.
        QTest::newRow("window smaller than a target") << 1 << QSizeF(150, 200) << QRectF(0, 0, 200, 240);
    }
    void cornerTargets()
    {
        QFETCH(int, corner);
        QFETCH(QSizeF, window);
        const auto rect = cornerTargetRect(static_cast<PiPCorner>(corner), window, 0);
        QTEST(rect, "rect");
        QVERIFY(rect.x() >= 0 && rect.y() >= 0);
    }

    void entries_data()
    {
        QTest::addColumn<QVariantMap>("entry");
        QTest::addColumn<bool>("isLocal");
        QTest::addColumn<bool>("localVideo");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("initials");
        const QVariantMap mary{{u"name"_s, u"mary ann lee"_s}};
        // An explicit video-off flag outranks the picture: the same kind of entry without the flag
        // shows the picture two rows below.
        QTest::newRow("video off with a picture")
            << QVariantMap{{u"name"_s, u"Ana Lima"_s}, {u"imageUrl"_s, u"http://x/a.jpg"_s}, {u"isVideoOn"_s, false}}
            << false << true << u"placeholder"_s << u"AL"_s;
        // Initials come from the first two words only and are upper-cased, so the third word adds
        // nothing.
        QTest::newRow("no flag: remote shows video") << mary << false << false << u"placeholder"_s << u"MA"_s;
        QTest::newRow("no flag: remote picture") << QVariantMap{{u"name"_s, u"Jo"_s}, {u"imageUrl"_s, u"http://x"_s}}
                                                 << false << false << u"picture"_s << u"J"_s;
        // For the local entry without a flag, the camera state passed in decides between the
        // camera and the placeholder.
        QTest::newRow("no flag: local, camera off")
            << QVariantMap{{u"name"_s, u"You"_s}} << true << false << u"placeholder"_s << u"Y"_s;
        QTest::newRow("no flag: local, camera on")
            << QVariantMap{{u"name"_s, u"You"_s}} << true << true << u"camera"_s << u"Y"_s;
        QTest::newRow("no name") << QVariantMap{} << false << true << u"placeholder"_s << u"U"_s;
        // A missing name gets a default that yields U, but a name that is present and empty is
        // kept and yields no initials.
        QTest::newRow("empty name") << QVariantMap{{u"name"_s, QString()}} << false << true << u"placeholder"_s
                                    << QString();
        // The two blanks leave an empty second word, which adds no letter, so the result is A and
        // not AC.
        QTest::newRow("double blank") << QVariantMap{{u"name"_s, u"ab  cd"_s}} << false << true << u"placeholder"_s
                                      << u"A"_s;
    }
    void entries()
    {
        QFETCH(QVariantMap, entry);
        QFETCH(bool, isLocal);
        QFETCH(bool, localVideo);
        QTEST(CallViewGeometry::mockTileContent(entry, isLocal, localVideo), "content");
        QTEST(initials(entryName(entry)), "initials");
        // No row sets anything about the microphone, so this pins the default: an entry that says
        // nothing counts as having it on.
        QVERIFY(entryMicOn(entry));
    }

    void tileChoice_data()
    {
        QTest::addColumn<QList<MeetingAttendee>>("attendees");
        QTest::addColumn<bool>("isLocal");
        QTest::addColumn<QString>("attendeeId");
        QTest::addColumn<int>("remoteIndex");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("tileId");
        QTest::addColumn<QString>("text");
        const auto me = attendee(u"me"_s, true, 1);
        // The local id is not in the list yet. The remote attendee must not be used in its place,
        // even though it has video.
        QTest::newRow("local before joining")
            << QList{attendee(u"p"_s, true, 2)} << true << QString() << 0 << QString() << -1 << u"Starting camera..."_s;
        // The camera is on but has no tile, so the text announces a start. The next row differs
        // only in the camera flag and reads as off.
        QTest::newRow("local camera on, no tile yet")
            << QList{attendee(u"me"_s, true, {}), attendee(u"p"_s, true, 2)} << true << QString() << 0 << u"me"_s << -1
            << u"Starting camera..."_s;
        QTest::newRow("local camera off") << QList{attendee(u"me"_s, false, {}), attendee(u"p"_s, true, 2)} << true
                                          << QString() << 0 << u"me"_s << -1 << u"Camera off"_s;
        QTest::newRow("local with video")
            << QList{me, attendee(u"p"_s, true, 2)} << true << QString() << 0 << u"me"_s << 1 << QString();
        QTest::newRow("only the local attendee")
            << QList{me} << false << QString() << 0 << QString() << -1 << u"Waiting for partner..."_s;
        QTest::newRow("partner camera off")
            << QList{me, attendee(u"p"_s, false, {})} << false << QString() << 0 << u"p"_s << -1 << u"Camera paused"_s;
        // A remote camera that is on without a tile means the video was lost, not paused, so the
        // text differs from the row above.
        QTest::newRow("partner tile removed") << QList{me, attendee(u"p"_s, true, {})} << false << QString() << 0
                                              << u"p"_s << -1 << u"Reconnecting video..."_s;
        // Each remote tile shows its own attendee, never the first one with video.
        QTest::newRow("first remote without video stays its own")
            << QList{me, attendee(u"a"_s, false, {}), attendee(u"b"_s, true, 7)} << false << QString() << 0 << u"a"_s
            << -1 << u"Camera paused"_s;
        // Positions count remote attendees only. The local one sits at list index 1 and is
        // skipped, so position 1 is b.
        QTest::newRow("second remote by position") << QList{attendee(u"a"_s, false, {}), me, attendee(u"b"_s, true, 7)}
                                                   << false << QString() << 1 << u"b"_s << 7 << QString();
        // A given id takes precedence over the position, which would have picked a.
        QTest::newRow("by attendee id") << QList{me, attendee(u"a"_s, true, 3), attendee(u"b"_s, true, 7)} << false
                                        << u"b"_s << 0 << u"b"_s << 7 << QString();
        // An id that is no longer present gives no attendee instead of falling back to the
        // position, so a tile does not switch to someone else when its person leaves.
        QTest::newRow("attendee id that left") << QList{me, attendee(u"a"_s, true, 3)} << false << u"b"_s << 0
                                               << QString() << -1 << u"Waiting for partner..."_s;
    }
    void tileChoice()
    {
        QFETCH(QList<MeetingAttendee>, attendees);
        QFETCH(bool, isLocal);
        QFETCH(QString, attendeeId);
        QFETCH(int, remoteIndex);
        const auto choice = chooseTile(attendees, u"me"_s, isLocal, attendeeId, remoteIndex);
        QTEST(choice.attendeeId, "chosen");
        // The tile id is optional, and -1 stands for no tile so that the table can hold a plain
        // int.
        QTEST(choice.tileId.value_or(-1), "tileId");
        QTEST(placeholderText(choice.placeholder), "text");
    }

    void videoCover()
    {
        // A zero content size would mean dividing by zero, so a fixed ratio of 0.75 is used until
        // real dimensions exist.
        QCOMPARE(contentRatio({0, 0}), 0.75);
        QCOMPARE(contentRatio({640, 360}), 640.0 / 360.0);
        // The video must fill the area and may overflow it. Here the full width gives a height of
        // about 533, which covers 300.
        QCOMPARE(videoCoverSize(400, 300, 0.75), QSizeF(400, 400 / 0.75));
        // Using the full width would give only 300 / 2 = 150 of height, too little for 400, so the
        // height leads and the width becomes 800.
        QCOMPARE(videoCoverSize(300, 400, 2), QSizeF(800, 400));
        // An area without width gives the invalid default size, not a size of zero by zero.
        QCOMPARE(videoCoverSize(0, 400, 2), QSizeF());
    }

    void localEntryAndRemotePositions()
    {
        // Neither entry carries an isLocal flag, and the second of the two is then taken as the
        // local one.
        const QVariantList plain{QVariantMap{{u"name"_s, u"Ana"_s}}, QVariantMap{{u"name"_s, u"You"_s}}};
        QVERIFY(!CallViewGeometry::entryIsLocal(plain, 0));
        QVERIFY(CallViewGeometry::entryIsLocal(plain, 1));
        const QVariantList marked{QVariantMap{{u"name"_s, u"Me"_s}, {u"isLocal"_s, true}},
                                  QVariantMap{{u"name"_s, u"Ana"_s}}, QVariantMap{{u"name"_s, u"Bo"_s}}};
        QVERIFY(CallViewGeometry::entryIsLocal(marked, 0));
        QVERIFY(!CallViewGeometry::entryIsLocal(marked, 1));
        // The remote position is the number of remote entries before this one. Only Ana counts
        // here, since the entry at 0 is local.
        QCOMPARE(CallViewGeometry::remoteIndexOf(marked, 2), 1);
        QCOMPARE(CallViewGeometry::remoteIndexOf(plain, 0), 0);
    }

    void badges_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("7") << 7 << u"7"_s;
        QTest::newRow("99") << 99 << u"99"_s;
        // 99 is the last count shown in full; from 100 on the text stays the same, which bounds
        // the badge's width.
        QTest::newRow("100") << 100 << u"99+"_s;
        QTest::newRow("250") << 250 << u"99+"_s;
    }
    void badges()
    {
        QFETCH(int, count);
        QTEST(badgeText(count), "text");
    }

    void titles_data()
    {
        QTest::addColumn<QString>("partnerName");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("bible");
        QTest::addColumn<bool>("team");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("title");
        // The rows go from the weakest rule to the strongest: the partner name beats the first
        // entry's name, a group title beats both, a team room beats the group title, and the Bible
        // study flag beats the team flag.
        QTest::newRow("partner name") << u"Ana"_s << false << false << false << 2 << u"Ana"_s;
        QTest::newRow("first entry's name") << QString() << false << false << false << 2 << u"Entry 0"_s;
        QTest::newRow("no name, no entries") << QString() << false << false << false << 0 << u"Unknown"_s;
        // Three entries make this a group even though the group flag is false.
        QTest::newRow("three entries") << u"Ana"_s << false << false << false << 3 << u"Group Call"_s;
        QTest::newRow("team room") << u"Ana"_s << true << false << true << 2 << u"Team "_s;
        QTest::newRow("bible study wins") << u"Ana"_s << true << true << true << 2 << u"Bible Study"_s;
    }
    void titles()
    {
        QFETCH(QString, partnerName);
        QFETCH(bool, group);
        QFETCH(bool, bible);
        QFETCH(bool, team);
        QFETCH(int, entries);
        QVariantList participants;
        for (int i = 0; i < entries; ++i)
            participants.append(QVariantMap{{u"name"_s, u"Entry %1"_s.arg(i)}});
        QTEST(topBarTitle(partnerName, group, bible, team, participants), "title");
    }

    void durations()
    {
        QCOMPARE(formatCallDuration(0), u"00:00"_s);
        QCOMPARE(formatCallDuration(65), u"01:05"_s);
        // Minutes do not roll over into hours: 3725 is 62 x 60 + 5. The audio format below does
        // the same but leaves single-digit minutes unpadded.
        QCOMPARE(formatCallDuration(3725), u"62:05"_s);
        QCOMPARE(formatAudioElapsed(7), u"0:07"_s);
        QCOMPARE(formatAudioElapsed(65), u"1:05"_s);
        QCOMPARE(formatAudioElapsed(3600), u"60:00"_s);
    }

    void reconnectTexts_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("help");
        QTest::addColumn<bool>("offersEnd");
        const auto wait = u"Please wait while we restore your connection"_s;
        const auto move = u"Try moving to an area with better signal"_s;
        const auto check = u"You may want to check your internet connection"_s;
        // Status and help move on at different times: the status at 5, 15 and 30 seconds, the help
        // at 10 and 20. Each limit belongs to the later text, and ending the call is offered from
        // 5 seconds on.
        QTest::newRow("0 s") << 0 << u"Reconnecting..."_s << wait << false;
        QTest::newRow("4 s") << 4 << u"Reconnecting..."_s << wait << false;
        QTest::newRow("5 s") << 5 << u"Still trying to reconnect..."_s << wait << true;
        QTest::newRow("10 s") << 10 << u"Still trying to reconnect..."_s << move << true;
        QTest::newRow("15 s") << 15 << u"Connection is taking longer than usual..."_s << move << true;
        QTest::newRow("20 s") << 20 << u"Connection is taking longer than usual..."_s << check << true;
        QTest::newRow("30 s") << 30 << u"Having trouble reconnecting..."_s << check << true;
    }
    void reconnectTexts()
    {
        QFETCH(int, seconds);
        QTEST(reconnectStatus(seconds), "status");
        QTEST(reconnectHelp(seconds), "help");
        QTEST(reconnectOffersEnd(seconds), "offersEnd");
    }

    void reactionStartValues()
    {
        // A seed of 0 gives the lowest value of every range, so these figures fix where each range
        // starts.
        const auto zero = reactionMotion(0);
        QCOMPARE(zero.startHorizontalOffset, -15);
        QCOMPARE(zero.startVerticalOffset, -30);
        QCOMPARE(zero.swayAmplitude, 15);
        QCOMPARE(zero.startDelayMs, 0);
        QCOMPARE(zero.durationMs, 2500);
        // This seed does not fit in 32 bits, so the parameter has to be a 64-bit integer. Only the
        // ranges are checked, leaving the way the values are spread open to change.
        const auto later = reactionMotion(1'765'000'123'456'789);
        QVERIFY(later.startHorizontalOffset >= -15 && later.startHorizontalOffset <= 14);
        QVERIFY(later.startVerticalOffset >= -30 && later.startVerticalOffset <= 29);
        QVERIFY(later.swayAmplitude >= 15 && later.swayAmplitude <= 34);
        QVERIFY(later.startDelayMs >= 0 && later.startDelayMs <= 149);
        QVERIFY(later.durationMs >= 2500 && later.durationMs <= 3199);
    }
};

// Runs on a QCoreApplication, which is enough because the point, size and rectangle types belong
// to Qt Core. The moc include after it is needed because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestCallViewGeometry)
#include "tst_call_view_geometry.moc"

// The call screen's layout state: the transition table, the self-view's
// corner moves and arrow table, the pin and highlight timers in virtual time,
// the call-time text and the attendee lookup.
#include "call_layout_state.h"

#include "manual_clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using Mode = VideoLayoutMode;
using Corner = PiPCorner;

namespace {

// The two ids differ on purpose: "p1" gets the external id "user-p1", so a lookup that returned
// the wrong one would fail its comparison.
MeetingAttendee attendee(const QString &id)
{
    MeetingAttendee a;
    a.attendeeId = id;
    a.externalUserId = QStringLiteral("user-") + id;
    return a;
}

} // namespace

// The stateful tests build their own ManualClockGuard and CallLayoutState, so no mode, pin or
// timer leaks from one to the next and no test waits in real time. The duration text and the
// attendee lookup are plain functions and need neither.
class TestCallLayoutState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transitions_data()
    {
        // The values streamed into a row must follow this column order and these types; QTest
        // aborts on a mismatch at run time, not at compile time.
        QTest::addColumn<Mode>("from");
        QTest::addColumn<bool>("swappedBefore");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("argument");
        QTest::addColumn<Mode>("to");
        QTest::addColumn<bool>("swappedAfter");

        // switchLayout takes pip to split and the three other modes to pip. The swapped flag
        // passes through it untouched, which is why one of these rows starts with true.
        QTest::newRow("L: pip to split") << Mode::pip << false << "switchLayout" << 0 << Mode::split << false;
        QTest::newRow("L: split to pip") << Mode::split << true << "switchLayout" << 0 << Mode::pip << true;
        QTest::newRow("L: pinned to pip") << Mode::pinned << false << "switchLayout" << 0 << Mode::pip << false;
        QTest::newRow("L: grid to pip") << Mode::grid << false << "switchLayout" << 0 << Mode::pip << false;
        // A long press on the large video acts in pip alone. From grid it must change nothing, and
        // the check at the end then also demands that no signal was sent.
        QTest::newRow("long-press large in pip") << Mode::pip << true << "longPressLarge" << 0 << Mode::split << true;
        QTest::newRow("long-press large outside pip")
            << Mode::grid << false << "longPressLarge" << 0 << Mode::grid << false;
        // The argument is the index of the pressed tile and sets swapped outright instead of
        // flipping it: tile 1 gives true, tile 0 gives false. The next row starts with true to
        // tell setting from flipping, since tile 0 has to end at false.
        QTest::newRow("split tile 1 becomes large")
            << Mode::split << false << "splitLongPress" << 1 << Mode::pip << true;
        QTest::newRow("split tile 0 becomes large, whatever swapped was")
            << Mode::split << true << "splitLongPress" << 0 << Mode::pip << false;
        QTest::newRow("split long-press outside split")
            << Mode::pinned << false << "splitLongPress" << 1 << Mode::pinned << false;
        QTest::newRow("grid button") << Mode::pinned << false << "showGrid" << 0 << Mode::grid << false;
        QTest::newRow("grid button outside pinned") << Mode::pip << false << "showGrid" << 0 << Mode::pip << false;
        QTest::newRow("pinned button") << Mode::grid << false << "showPinned" << 0 << Mode::pinned << false;
        QTest::newRow("Enter flips in pip") << Mode::pip << false << "flipSwapped" << 0 << Mode::pip << true;
        QTest::newRow("Enter flips in split") << Mode::split << true << "flipSwapped" << 0 << Mode::split << false;
        // For the start rows the argument is the number of people. Two people start in pip and
        // three in pinned, while a group room starts in pinned even with two.
        QTest::newRow("start: two people") << Mode::pip << false << "initial" << 2 << Mode::pip << false;
        QTest::newRow("start: three people") << Mode::pip << false << "initial" << 3 << Mode::pinned << false;
        QTest::newRow("start: group room of two") << Mode::pip << false << "initialGroup" << 2 << Mode::pinned << false;
    }

    void transitions()
    {
        QFETCH(Mode, from);
        QFETCH(bool, swappedBefore);
        QFETCH(QString, trigger);
        QFETCH(int, argument);
        QFETCH(Mode, to);
        QFETCH(bool, swappedAfter);

        // The guard comes before the state because the state is built on its clock; locals are
        // destroyed in reverse order, so the clock outlives the timers set on it.
        ManualClockGuard clock;
        CallLayoutState state(*clock);
        state.setLayoutMode(from);
        // The state starts unswapped, so a single flip brings it to the row's starting value.
        if (swappedBefore)
            state.flipSwapped();
        // The spy is attached after the set-up, or the signals from setLayoutMode and flipSwapped
        // would be counted as the trigger's.
        QSignalSpy changed(&state, &CallLayoutState::changed);

        if (trigger == u"switchLayout")
            state.switchLayout();
        else if (trigger == u"longPressLarge")
            state.longPressLarge();
        else if (trigger == u"splitLongPress")
            state.splitLongPress(argument);
        else if (trigger == u"showGrid")
            state.showGrid();
        else if (trigger == u"showPinned")
            state.showPinned();
        else if (trigger == u"flipSwapped")
            state.flipSwapped();
        else if (trigger == u"initial")
            state.applyInitialLayout(false, argument);
        else if (trigger == u"initialGroup")
            state.applyInitialLayout(true, argument);
        else
            QFAIL("unknown trigger");

        QCOMPARE(state.layoutMode(), to);
        QCOMPARE(state.swapped(), swappedAfter);
        // The signal must come exactly when the mode or the flag differs from before. "grid button
        // outside pinned" stays at pip and false, so an emission there fails. How often it is sent
        // for a real change is left open.
        QCOMPARE(changed.isEmpty(), from == to && swappedBefore == swappedAfter);
    }

    void arrowTable_data()
    {
        QTest::addColumn<Corner>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<Corner>("to");
        QTest::addColumn<bool>("moves");

        // From a top corner each of the four arrows, up and down included, leads to the other top
        // corner; from bottomLeft none of them moves anything. That makes 4 times 3 rows, plus the
        // one for a key that is no arrow.
        for (const int key : {int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_Up), int(Qt::Key_Down)}) {
            // The key's name goes into the row name, as in "topLeft Left", so that a failure tells
            // which arrow it was.
            const auto name = QKeySequence(key).toString();
            QTest::addRow("topLeft %s", qPrintable(name)) << Corner::topLeft << key << Corner::topRight << true;
            QTest::addRow("topRight %s", qPrintable(name)) << Corner::topRight << key << Corner::topLeft << true;
            QTest::addRow("bottomLeft %s", qPrintable(name))
                << Corner::bottomLeft << key << Corner::bottomLeft << false;
        }
        QTest::newRow("not an arrow") << Corner::topRight << int(Qt::Key_Home) << Corner::topRight << false;
    }

    void arrowTable()
    {
        QFETCH(Corner, from);
        QFETCH(int, key);
        QFETCH(Corner, to);
        QFETCH(bool, moves);

        ManualClockGuard clock;
        CallLayoutState state(*clock);
        state.setPipCorner(from);
        // Attached after setPipCorner, so that placing the self-view for the row is not taken for
        // a move made by the key.
        QSignalSpy moved(&state, &CallLayoutState::pipMoveRequested);
        state.arrow(key);
        QCOMPARE(state.pipCorner(), to);
        // A key that moves nothing must also send no request; comparing the corner alone would
        // miss a request to stay in place.
        QCOMPARE(moved.size(), moves ? 1 : 0);
        if (moves)
            QCOMPARE(moved.first().first().value<Corner>(), to);
    }

    // The self-view is asked to move and resize; moving to the corner it
    // holds still asks the view to snap there. Minimizing is the view's flag.
    void selfViewRequests()
    {
        ManualClockGuard clock;
        CallLayoutState state(*clock);
        QCOMPARE(state.pipCorner(), Corner::topRight);
        QSignalSpy moved(&state, &CallLayoutState::pipMoveRequested);
        QSignalSpy resized(&state, &CallLayoutState::pipSizeToggleRequested);
        state.movePiPToCorner(Corner::topRight);
        QCOMPARE(moved.size(), 1);
        // Two toggles give two requests and leave the corner alone. The state passes the wish on,
        // and the size itself is not something this test can read from it.
        state.toggleSelfViewSize();
        state.toggleSelfViewSize();
        QCOMPARE(resized.size(), 2);
        QCOMPARE(state.pipCorner(), Corner::topRight);
        state.setPipMinimized(true);
        QVERIFY(state.pipMinimized());
    }

    // A corner tap highlights the target for 400 ms; a second tap within
    // that time moves the highlight and starts the 400 ms again.
    void cornerHighlightTimer()
    {
        ManualClockGuard clock;
        CallLayoutState state(*clock);
        QSignalSpy moved(&state, &CallLayoutState::pipMoveRequested);
        state.cornerTap(Corner::topLeft);
        QCOMPARE(state.highlightedCorner(), int(Corner::topLeft));
        QCOMPARE(state.pipCorner(), Corner::topLeft);
        clock->advance(300);
        state.cornerTap(Corner::topRight);
        QCOMPARE(state.highlightedCorner(), int(Corner::topRight));
        // The first tap is at 0 ms and the second at 300, so the highlight now ends at 700. This
        // step reaches 699, past the first tap's end at 400: if that timer were not replaced, it
        // would have cleared the highlight by now.
        clock->advance(399);
        QCOMPARE(state.highlightedCorner(), int(Corner::topRight));
        clock->advance(1);
        // -1 stands for no highlighted corner. The property is an int for that reason, and the
        // corners are cast to int when compared.
        QCOMPARE(state.highlightedCorner(), -1);
        // Two taps, two move requests: the highlight running out asks for no move of its own.
        QCOMPARE(moved.size(), 2);
    }

    // A hand-made pin holds against the active speaker for 30 s, and pinning
    // again restarts the 30 s; afterwards the speaker moves the pin again.
    void manualPinAgainstActiveSpeaker()
    {
        ManualClockGuard clock;
        CallLayoutState state(*clock);
        const QStringList remote{"a1", "a2", "a3"};
        // The pin is an index into the list of remote ids passed in, so "a2" in a1, a2, a3 gives
        // 1.
        state.activeSpeakerChanged("a2", remote, 3);
        QCOMPARE(state.pinnedIndex(), 1);

        state.pin(2);
        QVERIFY(state.manualPin());
        state.activeSpeakerChanged("a1", remote, 3);
        // The speaker's id is kept up to date during a manual pin; just the pinned index is held
        // back.
        QCOMPARE(state.activeSpeakerId(), QStringLiteral("a1"));
        QCOMPARE(state.pinnedIndex(), 2);

        // Pinned at 0 ms and again at 29,000, the pin lasts until 59,000. The next steps look at
        // 58,999 and 59,000, both beyond the first pin's end at 30,000, so a timer that was not
        // restarted would show.
        clock->advance(29'000);
        state.pin(0);
        clock->advance(29'999);
        QVERIFY(state.manualPin());
        clock->advance(1);
        QVERIFY(!state.manualPin());
        // The end of the hold does not move the pin. It stays at 0 until the next speaker change,
        // which is what the following call brings.
        QCOMPARE(state.pinnedIndex(), 0);

        state.activeSpeakerChanged("a3", remote, 3);
        QCOMPARE(state.pinnedIndex(), 2);
        // A speaker past the roster's end or unknown to the meeting moves nothing.
        state.activeSpeakerChanged("a2", remote, 1);
        // "a2" has index 1, but the count passed is 1, so index 0 is the last one allowed and the
        // pin stays at 2.
        QCOMPARE(state.pinnedIndex(), 2);
        state.activeSpeakerChanged("stranger", remote, 3);
        QCOMPARE(state.pinnedIndex(), 2);
        // An unknown speaker is still recorded as the active one, although the pin ignores it.
        QCOMPARE(state.activeSpeakerId(), QStringLiteral("stranger"));
    }

    void panelsAndControls()
    {
        ManualClockGuard clock;
        CallLayoutState state(*clock);
        QVERIFY(!state.controlsVisible() && !state.captionsShown() && !state.coachShown());
        state.toggleControls();
        state.toggleCaptions();
        state.toggleCoach();
        QVERIFY(state.controlsVisible() && state.captionsShown() && state.coachShown());
        // The setter gives a fixed value whatever came before, unlike the toggles. The controls
        // are shown at this point, so they end hidden.
        state.setControlsVisible(false); // the side controls' collapse button
        state.toggleCoach();
        QVERIFY(!state.controlsVisible() && !state.coachShown());
    }

    void formatDuration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("59 s") << qint64(59'000) << "00:59";
        QTest::newRow("65 s") << qint64(65'000) << "01:05";
        // Minutes are not carried into hours: 3,600 s reads 60:00 and 3,725 s, being 62 times 60
        // plus 5, reads 62:05.
        QTest::newRow("60 min") << qint64(3'600'000) << "60:00";
        QTest::newRow("3725 s") << qint64(3'725'000) << "62:05";
        // Milliseconds are cut off, not rounded: 1,999 ms counts as 1 s.
        QTest::newRow("part of a second") << qint64(1'999) << "00:01";
        // The negative rows fit minutes cut towards zero and seconds taken as a remainder from 0
        // to 59. For -59 s that is 0 minutes and 1 second; for -301 s it is -5 minutes and 59
        // seconds. The sign counts towards the two places, so "-5" gets no zero.
        QTest::newRow("minus 59 s") << qint64(-59'000) << "00:01";
        QTest::newRow("minus 13 min") << qint64(-780'000) << "-13:00";
        QTest::newRow("minus 5 min 1 s") << qint64(-301'000) << "-5:59";
    }

    void formatDuration()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        // The namespace has to be written out, because inside the class the plain name finds this
        // test slot first.
        QCOMPARE(tovana::formatDuration(ms), text);
    }

    void attendeeForParticipantIndex()
    {
        // The local attendee stands in the middle to show that it is skipped when counting:
        // participant 1 is "p2", although "p2" is at position 2 of the list.
        const QList<MeetingAttendee> attendees{attendee("p1"), attendee("local"), attendee("p2")};
        QCOMPARE(_getAttendeeIdForParticipantIndex(attendees, "local", 0), std::optional<QString>("p1"));
        QCOMPARE(_getAttendeeIdForParticipantIndex(attendees, "local", 1), std::optional<QString>("p2"));
        // With two others in the meeting the valid indexes are 0 and 1. An index past them, a
        // negative one or an empty list gives an empty optional.
        QCOMPARE(_getAttendeeIdForParticipantIndex(attendees, "local", 2), std::optional<QString>());
        QCOMPARE(_getAttendeeIdForParticipantIndex(attendees, "local", -1), std::optional<QString>());
        QCOMPARE(_getAttendeeIdForParticipantIndex({}, "local", 0), std::optional<QString>());
    }
};

// No window or item is created here, so a QCoreApplication is enough and no display is needed. The
// .moc include that follows is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCallLayoutState)
#include "tst_call_layout_state.moc"

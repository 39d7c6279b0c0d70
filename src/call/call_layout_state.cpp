/*
 * Keeps a call's presentation state and tells the view about it through one shared changed signal.
 * Taps, long presses and key actions come in as method calls; the plain setters return early when
 * the value is already held, so repeated writes stay silent. Two delayed resets, one for a pin
 * made by hand and one for a highlighted corner, run on timers from the injected clock. The
 * self-view is moved by request: the corner is stored first, then a separate signal asks the view
 * to go there. The free functions format the call time and turn the attendee list into the remote
 * order that participant indexes refer to.
 */
#include "call_layout_state.h"

#include "platform/clock.h"

namespace tovana {

QString formatDuration(qint64 ms)
{
    // Both truncate toward zero, like the minutes the call timer counts.
    const qint64 minutes = ms / 60'000;
    // The remainder takes the sign of the dividend in C++, so 60 is added and the remainder taken
    // again to land in 0 to 59. For -61,000 ms, -61 % 60 is -1, which becomes 59, and the text
    // reads "-1:59".
    const qint64 seconds = ((ms / 1000) % 60 + 60) % 60;
    return QString::number(minutes).rightJustified(2, u'0') + u':' + QString::number(seconds).rightJustified(2, u'0');
}

QStringList remoteAttendeeIds(const QList<MeetingAttendee> &attendees, const QString &localAttendeeId)
{
    QStringList ids;
    for (const auto &attendee : attendees) {
        if (attendee.attendeeId != localAttendeeId)
            ids.append(attendee.attendeeId);
    }
    return ids;
}

// The index counts remote attendees only: with A, the local attendee and B in the meeting, index 1
// gives B.
std::optional<QString> _getAttendeeIdForParticipantIndex(const QList<MeetingAttendee> &attendees,
                                                         const QString &localAttendeeId, int index)
{
    const auto ids = remoteAttendeeIds(attendees, localAttendeeId);
    if (index < 0 || index >= ids.size())
        return std::nullopt;
    return ids.at(index);
}

CallLayoutState::CallLayoutState(Clock &clock, QObject *parent)
    : QObject(parent)
    , _clock(clock)
{
}

// Only ever switches to pinned; a two-person call that is no group room keeps the mode it already
// has.
void CallLayoutState::applyInitialLayout(bool isGroupRoom, int participantCount)
{
    if (isGroupRoom || participantCount > 2)
        setLayoutMode(VideoLayoutMode::pinned);
}

void CallLayoutState::switchLayout()
{
    // Pinned and grid both lead to pip, so repeated presses then alternate between pip and split
    // and never return to pinned.
    setLayoutMode(_layoutMode == VideoLayoutMode::pip ? VideoLayoutMode::split : VideoLayoutMode::pip);
}

void CallLayoutState::setLayoutMode(VideoLayoutMode mode)
{
    if (_layoutMode == mode)
        return;
    _layoutMode = mode;
    Q_EMIT changed();
}

void CallLayoutState::flipSwapped()
{
    _swapped = !_swapped;
    Q_EMIT changed();
}

void CallLayoutState::longPressLarge()
{
    if (_layoutMode == VideoLayoutMode::pip)
        setLayoutMode(VideoLayoutMode::split);
}

void CallLayoutState::splitLongPress(int participantIndex)
{
    if (_layoutMode != VideoLayoutMode::split)
        return;
    // Mode and swap are written directly, not through setLayoutMode, so that listeners get one
    // signal with both already in place. Index 1 swaps the two people; any other index clears the
    // swap.
    _layoutMode = VideoLayoutMode::pip;
    _swapped = participantIndex == 1;
    Q_EMIT changed();
}

void CallLayoutState::pin(int participantIndex)
{
    _pinnedIndex = participantIndex;
    _manualPin = true;
    // A second pin within the 30 seconds starts the full time again, so the earlier pin's deadline
    // can't release the later one.
    _restartTimer(_manualPinTimer, kManualPinMs, &CallLayoutState::_clearManualPin);
    Q_EMIT changed();
}

// Grid and pinned are reached here only from each other; in pip or split the call does nothing.
void CallLayoutState::showGrid()
{
    if (_layoutMode == VideoLayoutMode::pinned)
        setLayoutMode(VideoLayoutMode::grid);
}

void CallLayoutState::showPinned()
{
    if (_layoutMode == VideoLayoutMode::grid)
        setLayoutMode(VideoLayoutMode::pinned);
}

void CallLayoutState::cornerTap(PiPCorner corner)
{
    _highlightedCorner = static_cast<int>(corner);
    _restartTimer(_highlightTimer, kCornerHighlightMs, &CallLayoutState::_clearHighlight);
    Q_EMIT changed();
    movePiPToCorner(corner);
}

void CallLayoutState::movePiPToCorner(PiPCorner corner)
{
    // The corner is stored before the request goes out, so a handler that reads pipCorner already
    // sees the target.
    setPipCorner(corner);
    // The view snaps even to the corner it already holds: a drag may have
    // left it between corners.
    Q_EMIT pipMoveRequested(corner);
}

std::optional<PiPCorner> CallLayoutState::arrowTarget(PiPCorner from, int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        break;
    default:
        return std::nullopt;
    }
    // Only the two top corners have places of their own, so every arrow
    // crosses to the other one.
    switch (from) {
    case PiPCorner::topLeft:
        return PiPCorner::topRight;
    case PiPCorner::topRight:
        return PiPCorner::topLeft;
    // No arrow leads away from bottomLeft, so arrow() leaves the self-view where it is.
    case PiPCorner::bottomLeft:
        return std::nullopt;
    }
    return std::nullopt;
}

void CallLayoutState::arrow(int qtKey)
{
    if (const auto target = arrowTarget(_pipCorner, qtKey))
        movePiPToCorner(*target);
}

void CallLayoutState::toggleSelfViewSize()
{
    Q_EMIT pipSizeToggleRequested();
}

void CallLayoutState::setPipCorner(PiPCorner corner)
{
    if (_pipCorner == corner)
        return;
    _pipCorner = corner;
    Q_EMIT changed();
}

void CallLayoutState::setPipMinimized(bool minimized)
{
    if (_pipMinimized == minimized)
        return;
    _pipMinimized = minimized;
    Q_EMIT changed();
}

void CallLayoutState::toggleControls()
{
    setControlsVisible(!_controlsVisible);
}

void CallLayoutState::setControlsVisible(bool visible)
{
    if (_controlsVisible == visible)
        return;
    _controlsVisible = visible;
    Q_EMIT changed();
}

void CallLayoutState::toggleCaptions()
{
    _captionsShown = !_captionsShown;
    Q_EMIT changed();
}

void CallLayoutState::toggleCoach()
{
    setCoachShown(!_coachShown);
}

void CallLayoutState::setCoachShown(bool shown)
{
    if (_coachShown == shown)
        return;
    _coachShown = shown;
    Q_EMIT changed();
}

void CallLayoutState::activeSpeakerChanged(const QString &attendeeId, const QStringList &remoteIds, int rosterLength)
{
    _activeSpeakerId = attendeeId;
    if (!_manualPin) {
        // An unknown speaker gives -1, and a position at or past rosterLength is refused as well;
        // both keep the previous pin. With a roster length of 2, a speaker at position 2 is
        // recorded but not pinned.
        const auto index = remoteIds.indexOf(attendeeId);
        if (index >= 0 && index < rosterLength)
            _pinnedIndex = static_cast<int>(index);
    }
    Q_EMIT changed();
}

void CallLayoutState::_restartTimer(QPointer<ClockTimer> &timer, qint64 ms, void (CallLayoutState::*onTimeout)())
{
    // The timer is created and connected once and then reused, so restarts don't stack up
    // connections that would run the handler several times. The QPointer turns null if the timer
    // is destroyed, and the next call makes a new one.
    if (!timer) {
        timer = _clock.createTimer(this);
        connect(timer, &ClockTimer::timeout, this, onTimeout);
    }
    timer->stop();
    timer->start(ms);
}

// Only lifts the hold: the pinned index stays until the next activeSpeakerChanged moves it.
void CallLayoutState::_clearManualPin()
{
    _manualPin = false;
    Q_EMIT changed();
}

void CallLayoutState::_clearHighlight()
{
    _highlightedCorner = -1;
    Q_EMIT changed();
}

// Arrow actions are turned back into Qt key codes because arrowTarget works on those. They return
// true even when the self-view has nowhere to go; false means this state did nothing with the
// action.
bool CallLayoutState::handleKeyAction(CallKeyAction action)
{
    switch (action) {
    case CallKeyAction::toggleControls:
        toggleControls();
        return true;
    case CallKeyAction::arrowLeft:
        arrow(Qt::Key_Left);
        return true;
    case CallKeyAction::arrowRight:
        arrow(Qt::Key_Right);
        return true;
    case CallKeyAction::arrowUp:
        arrow(Qt::Key_Up);
        return true;
    case CallKeyAction::arrowDown:
        arrow(Qt::Key_Down);
        return true;
    case CallKeyAction::flipSwapped:
        flipSwapped();
        return true;
    case CallKeyAction::toggleSelfViewSize:
        toggleSelfViewSize();
        return true;
    case CallKeyAction::toggleCaptions:
        toggleCaptions();
        return true;
    case CallKeyAction::switchLayout:
        switchLayout();
        return true;
    default:
        return false;
    }
}

} // namespace tovana

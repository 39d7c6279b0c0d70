#pragma once

#include "call_key_map.h"
#include "call_layout_types.h"

#include "platform/meeting_platform.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovana {

class Clock;
class ClockTimer;

// The call time as the top bar, the end dialog and chat times show it: whole
// minutes (not wrapped at 60, at least two digits) and seconds, "62:05".
// A negative duration keeps its minutes' sign and shows the seconds modulo 60.
[[nodiscard]] QString formatDuration(qint64 ms);

// The attendee ids of the meeting in its order, without the local attendee.
[[nodiscard]] QStringList remoteAttendeeIds(const QList<MeetingAttendee> &attendees, const QString &localAttendeeId);

// The attendee id of the participant at `index` among the remote attendees,
// or nothing when there are not that many.
[[nodiscard]] std::optional<QString> _getAttendeeIdForParticipantIndex(const QList<MeetingAttendee> &attendees,
                                                                       const QString &localAttendeeId, int index);

// The call screen's presentation state: which layout shows, which of the first
// two people is large, who is pinned, where the self-view rests and what is
// highlighted, and which panels and controls are open. The self-view's own
// geometry and animation live in the view; this state asks it to move or
// resize through pipMoveRequested and pipSizeToggleRequested.
class CallLayoutState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screen")
    Q_PROPERTY(tovana::CallLayout::VideoLayoutMode layoutMode READ layoutMode NOTIFY changed)
    Q_PROPERTY(bool swapped READ swapped NOTIFY changed)
    Q_PROPERTY(int pinnedIndex READ pinnedIndex NOTIFY changed)
    Q_PROPERTY(bool manualPin READ manualPin NOTIFY changed)
    Q_PROPERTY(tovana::CallLayout::PiPCorner pipCorner READ pipCorner WRITE setPipCorner NOTIFY changed)
    // -1 while no corner target is highlighted, otherwise a PiPCorner.
    Q_PROPERTY(int highlightedCorner READ highlightedCorner NOTIFY changed)
    Q_PROPERTY(bool pipMinimized READ pipMinimized WRITE setPipMinimized NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible WRITE setControlsVisible NOTIFY changed)
    Q_PROPERTY(bool captionsShown READ captionsShown NOTIFY changed)
    Q_PROPERTY(bool coachShown READ coachShown NOTIFY changed)
    Q_PROPERTY(QString activeSpeakerId READ activeSpeakerId NOTIFY changed)

public:
    static constexpr qint64 kManualPinMs = 30'000;
    static constexpr qint64 kCornerHighlightMs = 400;

    explicit CallLayoutState(Clock &clock, QObject *parent = nullptr);

    [[nodiscard]] VideoLayoutMode layoutMode() const { return _layoutMode; }
    [[nodiscard]] bool swapped() const { return _swapped; }
    [[nodiscard]] int pinnedIndex() const { return _pinnedIndex; }
    [[nodiscard]] bool manualPin() const { return _manualPin; }
    [[nodiscard]] PiPCorner pipCorner() const { return _pipCorner; }
    [[nodiscard]] int highlightedCorner() const { return _highlightedCorner; }
    [[nodiscard]] bool pipMinimized() const { return _pipMinimized; }
    [[nodiscard]] bool controlsVisible() const { return _controlsVisible; }
    [[nodiscard]] bool captionsShown() const { return _captionsShown; }
    [[nodiscard]] bool coachShown() const { return _coachShown; }
    [[nodiscard]] QString activeSpeakerId() const { return _activeSpeakerId; }

    // The layout a call opens in: pinned for a group room or more than two people.
    Q_INVOKABLE void applyInitialLayout(bool isGroupRoom, int participantCount);
    // The layout key: pip becomes split, every other layout pip.
    Q_INVOKABLE void switchLayout();
    Q_INVOKABLE void setLayoutMode(tovana::CallLayout::VideoLayoutMode mode);
    Q_INVOKABLE void flipSwapped();
    // Long-press on the large video of the pip layout.
    Q_INVOKABLE void longPressLarge();
    // Long-press on a split tile: that person becomes the large one in pip.
    Q_INVOKABLE void splitLongPress(int participantIndex);
    // A thumbnail of the pinned layout tapped: it stays pinned against the
    // active speaker for 30 seconds.
    Q_INVOKABLE void pin(int participantIndex);
    Q_INVOKABLE void showGrid();
    Q_INVOKABLE void showPinned();

    Q_INVOKABLE void cornerTap(tovana::CallLayout::PiPCorner corner);
    Q_INVOKABLE void movePiPToCorner(tovana::CallLayout::PiPCorner corner);
    // An arrow key (Qt::Key_Left … Qt::Key_Down): moves the self-view by the
    // arrow table, or leaves it where it is when the table has no entry.
    Q_INVOKABLE void arrow(int qtKey);
    // A key of the call that changes the layout: true when it was one.
    bool handleKeyAction(CallKeyAction action);
    Q_INVOKABLE void toggleSelfViewSize();
    // The corner the view reports after a drag.
    void setPipCorner(PiPCorner corner);
    void setPipMinimized(bool minimized);

    Q_INVOKABLE void toggleControls();
    void setControlsVisible(bool visible);
    Q_INVOKABLE void toggleCaptions();
    Q_INVOKABLE void toggleCoach();
    void setCoachShown(bool shown);

    // A new active speaker: recorded always; the pinned person follows unless
    // someone was pinned by hand. `remoteIds` are the meeting's attendee ids
    // without the local one, in order; `rosterLength` bounds the index.
    void activeSpeakerChanged(const QString &attendeeId, const QStringList &remoteIds, int rosterLength);

    Q_INVOKABLE static QString formatDuration(qint64 ms) { return tovana::formatDuration(ms); }

    // Where an arrow key sends the self-view from `from`, if anywhere.
    [[nodiscard]] static std::optional<PiPCorner> arrowTarget(PiPCorner from, int qtKey);

Q_SIGNALS:
    void changed();
    void pipMoveRequested(tovana::CallLayout::PiPCorner corner);
    void pipSizeToggleRequested();

private:
    void _restartTimer(QPointer<ClockTimer> &timer, qint64 ms, void (CallLayoutState::*onTimeout)());
    void _clearManualPin();
    void _clearHighlight();

    Clock &_clock;
    VideoLayoutMode _layoutMode = VideoLayoutMode::pip;
    bool _swapped = false;
    int _pinnedIndex = 0;
    bool _manualPin = false;
    PiPCorner _pipCorner = PiPCorner::topRight;
    int _highlightedCorner = -1;
    bool _pipMinimized = false;
    bool _controlsVisible = false;
    bool _captionsShown = false;
    bool _coachShown = false;
    QString _activeSpeakerId;
    QPointer<ClockTimer> _manualPinTimer;
    QPointer<ClockTimer> _highlightTimer;
};

} // namespace tovana

#pragma once

#include "call_layout_types.h"
#include "platform/meeting_platform.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <optional>

// The call view's geometry, texts and choices, kept out of QML so that tests
// can read them without a window.
namespace tovana::callview {

// The self-view keeps this far from every edge of its area.
inline constexpr qreal pipMargin = 8;
// The self-view's size toggle grows each side by this factor.
inline constexpr qreal pipLargeFactor = 1.43;
// A release faster than this (pixels per millisecond) is a flick.
inline constexpr qreal flickSpeed = 1.5;
// A pinch turned further than this (degrees) is a rotation, not a resize.
inline constexpr qreal pinchMaxRotationDegrees = 5;

// Grid layout.
[[nodiscard]] int gridColumns(int count, qreal width);
[[nodiscard]] int gridRows(int count, int columns);
// Width and height of one cell: the area less its insets and gaps.
[[nodiscard]] QSizeF gridCellSize(int count, qreal width, qreal height, qreal bottomInset);
// The cell's width : height, held between 0.5 and 2.
[[nodiscard]] qreal gridCellAspect(QSizeF cell);
[[nodiscard]] bool splitSideBySide(qreal width);
[[nodiscard]] int clampedPinnedIndex(int pinnedIndex, int count);
// Pinned and grid layouts offer their switch buttons only for groups.
[[nodiscard]] bool isGroupCall(bool isGroupRoom, int count);

// Self-view.
[[nodiscard]] QSizeF largeSize(QSizeF small);
// Where the self-view of width viewWidth rests in a corner; every corner but
// topLeft rests where topRight does.
[[nodiscard]] QPointF cornerPosition(PiPCorner corner, qreal areaWidth, qreal viewWidth);
// Holds the frame pipMargin inside the area; an empty area changes nothing.
[[nodiscard]] QPointF clampPosition(QPointF position, QSizeF size, QSizeF area);
// The nearer top corner of the unclamped corner places; topRight on a tie.
[[nodiscard]] PiPCorner nearestCorner(QPointF position, qreal areaWidth, qreal viewWidth);
[[nodiscard]] bool isFlick(qreal distance, qint64 elapsedMs);
// The corner a flick with this release velocity (pixels per second) leads
// to: a sideways flick throws the view to the side it went; an upward or
// downward one keeps it in its corner (only the top corners are places).
[[nodiscard]] PiPCorner flickCorner(QPointF velocity, PiPCorner current);
[[nodiscard]] bool pinchAccepted(qreal rotationRadians);
[[nodiscard]] QSizeF pinchSize(QSizeF start, qreal scale, QSizeF minimum, QSizeF maximum);
// Whether a pinch that ended at `size` settles on the large size.
[[nodiscard]] bool pinchEndsLarge(QSizeF size, QSizeF small, QSizeF large);
// Where the tap target of `corner` lies in a window.
[[nodiscard]] QRectF cornerTargetRect(PiPCorner corner, QSizeF window, qreal topInset);

// Participant entries and tiles.
[[nodiscard]] QString entryName(const QVariantMap &entry);
[[nodiscard]] bool entryMicOn(const QVariantMap &entry);
[[nodiscard]] bool entryVideoOn(const QVariantMap &entry, bool isLocal, bool localVideoEnabled);
[[nodiscard]] QString initials(const QString &name);
enum class MockTileContent { camera, picture, placeholder };
[[nodiscard]] MockTileContent mockTileContent(const QVariantMap &entry, bool isLocal, bool localVideoEnabled);
// The video surface's size covering a W x H tile at `ratio`.
[[nodiscard]] QSizeF videoCoverSize(qreal width, qreal height, qreal ratio);
[[nodiscard]] qreal contentRatio(QSize content);

// What a real-meeting tile shows: one attendee's video, or why not.
enum class TilePlaceholder { none, startingCamera, cameraOff, waitingForPartner, cameraPaused, reconnectingVideo };
struct TileChoice
{
    QString attendeeId;
    std::optional<int> tileId;
    bool videoOn = false;
    QSize contentSize;
    TilePlaceholder placeholder = TilePlaceholder::none;
};
// The local tile follows the local attendee; a remote tile follows its own
// attendee: `attendeeId` when given, else the remote attendee at
// `remoteIndex` among the others in the meeting's order.
[[nodiscard]] TileChoice chooseTile(const QList<MeetingAttendee> &attendees, const QString &localAttendeeId,
                                    bool isLocal, const QString &attendeeId, int remoteIndex);
[[nodiscard]] QString placeholderText(TilePlaceholder placeholder);
[[nodiscard]] QString placeholderIcon(TilePlaceholder placeholder);

// Bars and badges.
[[nodiscard]] QString badgeText(int count);
[[nodiscard]] QString topBarTitle(const QString &partnerName, bool isGroupRoom, bool isBibleStudy, bool isTeamMode,
                                  const QVariantList &participants);
[[nodiscard]] QString formatCallDuration(qint64 seconds);
[[nodiscard]] QString formatAudioElapsed(qint64 seconds);

// Reconnecting overlay, by whole seconds spent reconnecting.
[[nodiscard]] QString reconnectStatus(int seconds);
[[nodiscard]] QString reconnectHelp(int seconds);
[[nodiscard]] bool reconnectOffersEnd(int seconds);

// A floating reaction's start values, all from one clock reading in
// microseconds.
struct ReactionMotion
{
    int startHorizontalOffset = 0;
    int startVerticalOffset = 0;
    int swayAmplitude = 0;
    int startDelayMs = 0;
    int durationMs = 0;
};
[[nodiscard]] ReactionMotion reactionMotion(qint64 micros);

} // namespace tovana::callview

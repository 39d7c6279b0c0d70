/*
 * Holds the call screen's layout arithmetic and display choices as functions without shared state:
 * results depend only on the arguments. The grid functions build on each other, from columns to
 * rows to cell size. The picture-in-picture functions place, clamp, snap and resize the small
 * frame. The rest pick a tile or its placeholder and form the texts, titles and reaction movement
 * shown around it.
 */
#include "call_view_geometry.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana::callview {

int gridColumns(int count, qreal width)
{
    // Two people at width 500 get one column and at 600 two; three or more get two at any width.
    return (count > 2 || width >= 600) ? 2 : 1;
}

int gridRows(int count, int columns)
{
    if (columns <= 0)
        return 0;
    // Rounds up, so 5 tiles in 2 columns take 3 rows.
    return (std::max(count, 0) + columns - 1) / columns;
}

QSizeF gridCellSize(int count, qreal width, qreal height, qreal bottomInset)
{
    const int columns = gridColumns(count, width);
    // At least one row, so that an empty call does not divide by zero below.
    const int rows = std::max(gridRows(count, columns), 1);
    // Four people in 400 by 816 with no bottom inset get 2 columns and 2 rows: (400 - 16) / 2 - 8
    // = 184 wide and (816 - 16) / 2 - 8 = 392 high.
    const qreal cellWidth = (width - 16) / columns - 8;
    const qreal cellHeight = std::max<qreal>((height - (bottomInset + 16)) / rows - 8, 1);
    return {cellWidth, cellHeight};
}

qreal gridCellAspect(QSizeF cell)
{
    if (cell.height() <= 0)
        return 2.0;
    // A cell of 184 by 392 has a ratio of about 0.47, which is raised to 0.5.
    return std::clamp(cell.width() / cell.height(), 0.5, 2.0);
}

bool splitSideBySide(qreal width)
{
    return width >= 600;
}

int clampedPinnedIndex(int pinnedIndex, int count)
{
    // Without this, the upper bound below would be -1 and std::clamp undefined. Otherwise a pin
    // left behind by departed people moves to the last entry: index 5 of 3 becomes 2.
    if (count <= 0)
        return 0;
    return std::clamp(pinnedIndex, 0, count - 1);
}

bool isGroupCall(bool isGroupRoom, int count)
{
    return isGroupRoom || count > 2;
}

QSizeF largeSize(QSizeF small)
{
    return small * pipLargeFactor;
}

QPointF cornerPosition(PiPCorner corner, qreal areaWidth, qreal viewWidth)
{
    if (corner == PiPCorner::topLeft)
        return {pipMargin, pipMargin};
    return {areaWidth - viewWidth - pipMargin, pipMargin};
}

QPointF clampPosition(QPointF position, QSizeF size, QSizeF area)
{
    // An area without width or height gives no usable bounds, so the position is kept.
    if (area.isEmpty())
        return position;
    // An area too small for the frame leaves it at the margin rather than
    // pushing it off the top-left edge.
    const qreal maxX = std::max(pipMargin, area.width() - size.width() - pipMargin);
    const qreal maxY = std::max(pipMargin, area.height() - size.height() - pipMargin);
    return {std::clamp(position.x(), pipMargin, maxX), std::clamp(position.y(), pipMargin, maxY)};
}

PiPCorner nearestCorner(QPointF position, qreal areaWidth, qreal viewWidth)
{
    const qreal toRight = QLineF(position, cornerPosition(PiPCorner::topRight, areaWidth, viewWidth)).length();
    const qreal toLeft = QLineF(position, cornerPosition(PiPCorner::topLeft, areaWidth, viewWidth)).length();
    // At equal distance the right corner wins.
    return toLeft < toRight ? PiPCorner::topLeft : PiPCorner::topRight;
}

bool isFlick(qreal distance, qint64 elapsedMs)
{
    // A release in the same millisecond as the press has no measurable speed.
    if (elapsedMs <= 0)
        return false;
    return distance / static_cast<qreal>(elapsedMs) > flickSpeed;
}

PiPCorner flickCorner(QPointF velocity, PiPCorner current)
{
    // Only a mainly horizontal flick picks a side: (-3, 1) goes left, while (1, -3) keeps the
    // current corner.
    if (std::abs(velocity.x()) > std::abs(velocity.y()))
        return velocity.x() < 0 ? PiPCorner::topLeft : PiPCorner::topRight;
    return current == PiPCorner::topLeft ? PiPCorner::topLeft : PiPCorner::topRight;
}

bool pinchAccepted(qreal rotationRadians)
{
    return std::abs(rotationRadians) * 180 / 3.14159 <= pinchMaxRotationDegrees;
}

QSizeF pinchSize(QSizeF start, qreal scale, QSizeF minimum, QSizeF maximum)
{
    // Each side is limited on its own, so the proportions can shift at a limit. The minimum must
    // not exceed the maximum in either dimension.
    return {std::clamp(start.width() * scale, minimum.width(), maximum.width()),
            std::clamp(start.height() * scale, minimum.height(), maximum.height())};
}

bool pinchEndsLarge(QSizeF size, QSizeF small, QSizeF large)
{
    // The threshold is halfway by area, not by width. Between 100 by 150 and 200 by 300 it is
    // 37500, so 150 by 225 (33750) ends small and 160 by 240 (38400) ends large.
    const qreal mean = (small.width() * small.height() + large.width() * large.height()) / 2;
    return size.width() * size.height() > mean;
}

QRectF cornerTargetRect(PiPCorner corner, QSizeF window, qreal topInset)
{
    constexpr qreal width = 200;
    constexpr qreal height = 240;
    // The target begins 40 left of and above this anchor, then is kept inside the window. In a 400
    // wide window the right anchor is 272, and 232 is pulled back to 200 so that the full width
    // fits.
    const QPointF anchor = corner == PiPCorner::topLeft ? QPointF(8, topInset + 8)
                                                        : QPointF(window.width() - 128, topInset + 8);
    // In a window smaller than one target the target starts at the edge.
    const qreal left = std::clamp(anchor.x() - 40, 0.0, std::max(0.0, window.width() - width));
    const qreal top = std::clamp(anchor.y() - 40, 0.0, std::max(0.0, window.height() - height));
    return {left, top, width, height};
}

QString entryName(const QVariantMap &entry)
{
    const auto name = entry.value(u"name"_s);
    // Only a missing or null name becomes "Unknown"; an empty string is returned as it is.
    return name.isValid() && !name.isNull() ? name.toString() : u"Unknown"_s;
}

bool entryMicOn(const QVariantMap &entry)
{
    return entry.value(u"isMicOn"_s, true).toBool();
}

bool entryVideoOn(const QVariantMap &entry, bool isLocal, bool localVideoEnabled)
{
    const auto value = entry.value(u"isVideoOn"_s);
    // A flag in the entry wins. Without one, remote people count as having video, and the local
    // person follows localVideoEnabled.
    if (value.isValid() && !value.isNull())
        return value.toBool();
    return localVideoEnabled || !isLocal;
}

QString initials(const QString &name)
{
    const auto words = name.split(u' ');
    QString result;
    for (qsizetype i = 0; i < std::min<qsizetype>(words.size(), 2); ++i) {
        // Repeated spaces yield empty words, which have no first character to take. They still use
        // up one of the two places, so "Ava Lee" gives "AL" but a double space between the names
        // gives "A".
        if (!words.at(i).isEmpty())
            result += words.at(i).first(1).toUpper();
    }
    return result;
}

MockTileContent mockTileContent(const QVariantMap &entry, bool isLocal, bool localVideoEnabled)
{
    if (!entryVideoOn(entry, isLocal, localVideoEnabled))
        return MockTileContent::placeholder;
    if (isLocal)
        return MockTileContent::camera;
    return entry.value(u"imageUrl"_s).toString().isEmpty() ? MockTileContent::placeholder : MockTileContent::picture;
}

QSizeF videoCoverSize(qreal width, qreal height, qreal ratio)
{
    if (width <= 0 || height <= 0 || ratio <= 0)
        return {};
    // The video fills the area and overflows in one direction. At ratio 0.75, an area of 300 by
    // 200 needs 300 by 400, and one of 200 by 400 also needs 300 by 400.
    if (width / height > ratio)
        return {width, width / ratio};
    return {ratio * height, height};
}

qreal contentRatio(QSize content)
{
    if (content.width() > 0 && content.height() > 0)
        return static_cast<qreal>(content.width()) / content.height();
    // Stands in until the content has a real size, which also avoids a division by zero.
    return 0.75;
}

TileChoice chooseTile(const QList<MeetingAttendee> &attendees, const QString &localAttendeeId, bool isLocal,
                      const QString &attendeeId, int remoteIndex)
{
    const MeetingAttendee *chosen = nullptr;
    if (isLocal) {
        for (const auto &attendee : attendees) {
            if (attendee.attendeeId == localAttendeeId)
                chosen = &attendee;
        }
    } else {
        int position = 0;
        for (const auto &attendee : attendees) {
            if (attendee.attendeeId == localAttendeeId)
                continue;
            // An attendee id takes precedence over the index. The index counts remote people only:
            // in A, local, B, index 1 means B.
            const bool match = attendeeId.isEmpty() ? position == remoteIndex : attendee.attendeeId == attendeeId;
            if (match) {
                chosen = &attendee;
                break;
            }
            ++position;
        }
    }

    TileChoice choice;
    if (chosen) {
        choice.attendeeId = chosen->attendeeId;
        choice.videoOn = chosen->videoOn;
        // A tile is used only while the camera is on, so one still attached to a switched-off
        // camera leads to a placeholder.
        if (chosen->videoOn && chosen->tile) {
            choice.tileId = chosen->tile->tileId;
            choice.contentSize = chosen->tile->contentSize;
        }
    }
    if (choice.tileId)
        return choice;
    // A local person not yet in the meeting counts as starting up, whereas a missing remote one is
    // waited for.
    if (isLocal)
        choice.placeholder = chosen && !chosen->videoOn ? TilePlaceholder::cameraOff : TilePlaceholder::startingCamera;
    else if (!chosen)
        choice.placeholder = TilePlaceholder::waitingForPartner;
    else if (!chosen->videoOn)
        choice.placeholder = TilePlaceholder::cameraPaused;
    else
        choice.placeholder = TilePlaceholder::reconnectingVideo;
    return choice;
}

QString placeholderText(TilePlaceholder placeholder)
{
    switch (placeholder) {
    case TilePlaceholder::startingCamera:
        return u"Starting camera..."_s;
    case TilePlaceholder::cameraOff:
        return u"Camera off"_s;
    case TilePlaceholder::waitingForPartner:
        return u"Waiting for partner..."_s;
    case TilePlaceholder::cameraPaused:
        return u"Camera paused"_s;
    case TilePlaceholder::reconnectingVideo:
        return u"Reconnecting video..."_s;
    case TilePlaceholder::none:
        break;
    }
    return {};
}

QString placeholderIcon(TilePlaceholder placeholder)
{
    switch (placeholder) {
    case TilePlaceholder::startingCamera:
    case TilePlaceholder::cameraOff:
        return u"videocam_off"_s;
    case TilePlaceholder::waitingForPartner:
        return u"person"_s;
    case TilePlaceholder::cameraPaused:
        return u"pause_circle"_s;
    case TilePlaceholder::reconnectingVideo:
        return u"wifi_off"_s;
    case TilePlaceholder::none:
        break;
    }
    return {};
}

QString badgeText(int count)
{
    if (count <= 0)
        return {};
    return count > 99 ? u"99+"_s : QString::number(count);
}

QString topBarTitle(const QString &partnerName, bool isGroupRoom, bool isBibleStudy, bool isTeamMode,
                    const QVariantList &participants)
{
    if (isGroupCall(isGroupRoom, static_cast<int>(participants.size()))) {
        if (isBibleStudy)
            return u"Bible Study"_s;
        return isTeamMode ? u"Team "_s : u"Group Call"_s;
    }
    // In a one-to-one call the given name comes first, then the first participant's, since the
    // roster puts the partner in that place.
    if (!partnerName.isEmpty())
        return partnerName;
    if (participants.isEmpty())
        return u"Unknown"_s;
    return entryName(participants.constFirst().toMap());
}

QString formatCallDuration(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    // Minutes are padded and never roll over into hours: 65 gives "01:05" and 3725 gives "62:05".
    return u"%1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString formatAudioElapsed(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString reconnectStatus(int seconds)
{
    if (seconds < 5)
        return u"Reconnecting..."_s;
    if (seconds < 15)
        return u"Still trying to reconnect..."_s;
    if (seconds < 30)
        return u"Connection is taking longer than usual..."_s;
    return u"Having trouble reconnecting..."_s;
}

QString reconnectHelp(int seconds)
{
    if (seconds < 10)
        return u"Please wait while we restore your connection"_s;
    if (seconds < 20)
        return u"Try moving to an area with better signal"_s;
    return u"You may want to check your internet connection"_s;
}

bool reconnectOffersEnd(int seconds)
{
    // The offer begins at the same second at which reconnectStatus leaves its first text.
    return seconds >= 5;
}

ReactionMotion reactionMotion(qint64 micros)
{
    // Unsigned, so the remainders below cannot be negative and each result stays in its range:
    // horizontal -15 to 14, vertical -30 to 29, sway 15 to 34, delay 0 to 149 and duration 2500 to
    // 3199.
    const auto t = static_cast<quint64>(micros);
    ReactionMotion motion;
    // A reading of 1000 gives 10 - 15 = -5 here, 3 - 30 = -27 vertically, sway 15, no delay and
    // 2500 + 300 = 2800 ms. The same reading always gives the same motion.
    motion.startHorizontalOffset = static_cast<int>(t % 30) - 15;
    motion.startVerticalOffset = static_cast<int>((t >> 8) % 60) - 30;
    motion.swayAmplitude = static_cast<int>((t >> 16) % 20) + 15;
    motion.startDelayMs = static_cast<int>((t >> 24) % 150);
    motion.durationMs = 2500 + static_cast<int>(t % 700);
    return motion;
}

} // namespace tovana::callview

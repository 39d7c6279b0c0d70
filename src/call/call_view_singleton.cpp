/*
 * Hands the free functions of callview to QML, which can call a singleton's methods but not plain
 * C++ functions. Most methods pass their arguments straight through; the rest translate between
 * types, so that corners cross as integers, one enum as a word and one struct as a map. The logic
 * that lives here is finding the local person's entry in a list, and remoteIndexOf builds on
 * entryIsLocal for it. The methods are static and keep no state, so the order of calls does not
 * matter.
 */
#include "call_view_singleton.h"

#include "call_view_geometry.h"
#include "foundation/env_config.h"
#include "foundation/feature_flags.h"
#include "platform/clock.h"

using namespace Qt::StringLiterals;

namespace tovana {

// Backs a CONSTANT property: QML gets no change signal for it, so the answer must stay the same
// while the app runs.
bool CallViewGeometry::isDeveloperBuild()
{
    return EnvConfig::isDeveloperBuild();
}
bool CallViewGeometry::isVerificationEnabled()
{
    return FeatureFlags::isVerificationEnabled();
}
// A JavaScript number is a double, which holds whole milliseconds exactly up to 2^53, so the
// difference of two readings loses nothing.
double CallViewGeometry::nowMs()
{
    return static_cast<double>(Clock::instance().nowMs());
}
int CallViewGeometry::gridColumns(int count, qreal width)
{
    return callview::gridColumns(count, width);
}
QSizeF CallViewGeometry::gridCellSize(int count, qreal width, qreal height, qreal bottomInset)
{
    return callview::gridCellSize(count, width, height, bottomInset);
}
qreal CallViewGeometry::gridCellAspect(QSizeF cell)
{
    return callview::gridCellAspect(cell);
}
bool CallViewGeometry::splitSideBySide(qreal width)
{
    return callview::splitSideBySide(width);
}
int CallViewGeometry::clampedPinnedIndex(int pinnedIndex, int count)
{
    return callview::clampedPinnedIndex(pinnedIndex, count);
}
bool CallViewGeometry::isGroupCall(bool isGroupRoom, int count)
{
    return callview::isGroupCall(isGroupRoom, count);
}
QSizeF CallViewGeometry::largeSize(QSizeF small)
{
    return callview::largeSize(small);
}
// The integer is cast to PiPCorner with no range check, so the caller has to pass one of the
// enum's values.
QPointF CallViewGeometry::cornerPosition(int corner, qreal areaWidth, qreal viewWidth)
{
    return callview::cornerPosition(static_cast<PiPCorner>(corner), areaWidth, viewWidth);
}
QPointF CallViewGeometry::clampPosition(QPointF position, QSizeF size, QSizeF area)
{
    return callview::clampPosition(position, size, area);
}
int CallViewGeometry::nearestCorner(QPointF position, qreal areaWidth, qreal viewWidth)
{
    return static_cast<int>(callview::nearestCorner(position, areaWidth, viewWidth));
}
bool CallViewGeometry::isFlick(qreal distance, qint64 elapsedMs)
{
    return callview::isFlick(distance, elapsedMs);
}
int CallViewGeometry::flickCorner(QPointF velocity, int current)
{
    return static_cast<int>(callview::flickCorner(velocity, static_cast<PiPCorner>(current)));
}
bool CallViewGeometry::pinchAccepted(qreal rotationRadians)
{
    return callview::pinchAccepted(rotationRadians);
}
QSizeF CallViewGeometry::pinchSize(QSizeF start, qreal scale, QSizeF minimum, QSizeF maximum)
{
    return callview::pinchSize(start, scale, minimum, maximum);
}
bool CallViewGeometry::pinchEndsLarge(QSizeF size, QSizeF small, QSizeF large)
{
    return callview::pinchEndsLarge(size, small, large);
}
QRectF CallViewGeometry::cornerTargetRect(int corner, QSizeF window, qreal topInset)
{
    return callview::cornerTargetRect(static_cast<PiPCorner>(corner), window, topInset);
}
QString CallViewGeometry::entryName(const QVariantMap &entry)
{
    return callview::entryName(entry);
}
bool CallViewGeometry::entryMicOn(const QVariantMap &entry)
{
    return callview::entryMicOn(entry);
}
bool CallViewGeometry::entryVideoOn(const QVariantMap &entry, bool isLocal, bool localVideoEnabled)
{
    return callview::entryVideoOn(entry, isLocal, localVideoEnabled);
}
// One mark anywhere changes the rule for the whole list. With no marks, index 1 is local; with
// only entry 0 marked true, index 0 is local and index 1 is not.
bool CallViewGeometry::entryIsLocal(const QVariantList &entries, int index)
{
    bool anyMarked = false;
    // The presence of the key counts, not its value: a list whose entries all say isLocal false
    // has no local entry, rather than falling back to entry 1.
    for (const auto &entry : entries)
        anyMarked = anyMarked || entry.toMap().contains(u"isLocal"_s);
    if (!anyMarked)
        return index == 1;
    // The bounds are tested before at(), which must not be given an index outside the list; such
    // an index answers false.
    return index >= 0 && index < entries.size() && entries.at(index).toMap().value(u"isLocal"_s).toBool();
}
// Counts the entries before index that are not local. In an unmarked list of three, index 2 passes
// entry 0 (counted) and entry 1 (local, skipped) and gives 1.
int CallViewGeometry::remoteIndexOf(const QVariantList &entries, int index)
{
    int position = 0;
    // A negative index gives 0, and one past the end counts all the remote entries.
    for (int i = 0; i < index && i < entries.size(); ++i) {
        if (!entryIsLocal(entries, i))
            ++position;
    }
    return position;
}
QString CallViewGeometry::initials(const QString &name)
{
    return callview::initials(name);
}
QString CallViewGeometry::mockTileContent(const QVariantMap &entry, bool isLocal, bool localVideoEnabled)
{
    switch (callview::mockTileContent(entry, isLocal, localVideoEnabled)) {
    case callview::MockTileContent::camera:
        return u"camera"_s;
    case callview::MockTileContent::picture:
        return u"picture"_s;
    case callview::MockTileContent::placeholder:
        // Shares the return after the switch, which the function needs anyway for a value outside
        // the named cases.
        break;
    }
    return u"placeholder"_s;
}
QSizeF CallViewGeometry::videoCoverSize(qreal width, qreal height, qreal ratio)
{
    return callview::videoCoverSize(width, height, ratio);
}
QString CallViewGeometry::badgeText(int count)
{
    return callview::badgeText(count);
}
QString CallViewGeometry::topBarTitle(const QString &partnerName, bool isGroupRoom, bool isBibleStudy, bool isTeamMode,
                                      const QVariantList &participants)
{
    return callview::topBarTitle(partnerName, isGroupRoom, isBibleStudy, isTeamMode, participants);
}
QString CallViewGeometry::formatCallDuration(qint64 seconds)
{
    return callview::formatCallDuration(seconds);
}
QString CallViewGeometry::formatAudioElapsed(qint64 seconds)
{
    return callview::formatAudioElapsed(seconds);
}
QString CallViewGeometry::reconnectStatus(int seconds)
{
    return callview::reconnectStatus(seconds);
}
QString CallViewGeometry::reconnectHelp(int seconds)
{
    return callview::reconnectHelp(seconds);
}
bool CallViewGeometry::reconnectOffersEnd(int seconds)
{
    return callview::reconnectOffersEnd(seconds);
}
QVariantMap CallViewGeometry::reactionMotion(double micros)
{
    // The cast cuts off any fraction of a microsecond.
    const auto motion = callview::reactionMotion(static_cast<qint64>(micros));
    return {{u"startHorizontalOffset"_s, motion.startHorizontalOffset},
            {u"startVerticalOffset"_s, motion.startVerticalOffset},
            {u"swayAmplitude"_s, motion.swayAmplitude},
            {u"startDelayMs"_s, motion.startDelayMs},
            {u"durationMs"_s, motion.durationMs}};
}
QFont CallViewGeometry::emojiFont(int pixelSize)
{
    QFont font(u"Noto Color Emoji"_s);
    // QFont takes only a pixel size above zero.
    font.setPixelSize(pixelSize);
    return font;
}
QStringList CallViewGeometry::reactionSet()
{
    return {u"❤️"_s, u"😍"_s, u"😂"_s, u"👍"_s, u"🎉"_s, u"🔥"_s, u"😮"_s, u"💯"_s};
}

} // namespace tovana

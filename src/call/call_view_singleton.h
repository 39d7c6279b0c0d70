#pragma once

#include "call_layout_types.h"

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The call view's geometry and texts for its QML, one call each. Corners
// travel as the integers of PiPCorner (topLeft 0, topRight 1, bottomLeft 2).
class CallViewGeometry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The elapsed pill's tap and long press are developer tools.
    Q_PROPERTY(bool isDeveloperBuild READ isDeveloperBuild CONSTANT)
    Q_PROPERTY(bool isVerificationEnabled READ isVerificationEnabled CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static bool isDeveloperBuild();
    [[nodiscard]] static bool isVerificationEnabled();

    // The app clock's time, for measuring a drag's speed: tests move it.
    Q_INVOKABLE static double nowMs();

    Q_INVOKABLE static int gridColumns(int count, qreal width);
    Q_INVOKABLE static QSizeF gridCellSize(int count, qreal width, qreal height, qreal bottomInset);
    Q_INVOKABLE static qreal gridCellAspect(QSizeF cell);
    Q_INVOKABLE static bool splitSideBySide(qreal width);
    Q_INVOKABLE static int clampedPinnedIndex(int pinnedIndex, int count);
    Q_INVOKABLE static bool isGroupCall(bool isGroupRoom, int count);

    Q_INVOKABLE static QSizeF largeSize(QSizeF small);
    Q_INVOKABLE static QPointF cornerPosition(int corner, qreal areaWidth, qreal viewWidth);
    Q_INVOKABLE static QPointF clampPosition(QPointF position, QSizeF size, QSizeF area);
    Q_INVOKABLE static int nearestCorner(QPointF position, qreal areaWidth, qreal viewWidth);
    Q_INVOKABLE static bool isFlick(qreal distance, qint64 elapsedMs);
    Q_INVOKABLE static int flickCorner(QPointF velocity, int current);
    Q_INVOKABLE static bool pinchAccepted(qreal rotationRadians);
    Q_INVOKABLE static QSizeF pinchSize(QSizeF start, qreal scale, QSizeF minimum, QSizeF maximum);
    Q_INVOKABLE static bool pinchEndsLarge(QSizeF size, QSizeF small, QSizeF large);
    Q_INVOKABLE static QRectF cornerTargetRect(int corner, QSizeF window, qreal topInset);

    Q_INVOKABLE static QString entryName(const QVariantMap &entry);
    Q_INVOKABLE static bool entryMicOn(const QVariantMap &entry);
    Q_INVOKABLE static bool entryVideoOn(const QVariantMap &entry, bool isLocal, bool localVideoEnabled);
    // Which entry of a list is the local person's: the one marked "isLocal",
    // else entry 1.
    Q_INVOKABLE static bool entryIsLocal(const QVariantList &entries, int index);
    // The position of an entry among the entries that are not the local
    // person's: the remote attendee a tile follows in the meeting's order.
    Q_INVOKABLE static int remoteIndexOf(const QVariantList &entries, int index);
    Q_INVOKABLE static QString initials(const QString &name);
    // "camera", "picture" or "placeholder".
    Q_INVOKABLE static QString mockTileContent(const QVariantMap &entry, bool isLocal, bool localVideoEnabled);
    Q_INVOKABLE static QSizeF videoCoverSize(qreal width, qreal height, qreal ratio);

    Q_INVOKABLE static QString badgeText(int count);
    Q_INVOKABLE static QString topBarTitle(const QString &partnerName, bool isGroupRoom, bool isBibleStudy,
                                           bool isTeamMode, const QVariantList &participants);
    Q_INVOKABLE static QString formatCallDuration(qint64 seconds);
    Q_INVOKABLE static QString formatAudioElapsed(qint64 seconds);
    Q_INVOKABLE static QString reconnectStatus(int seconds);
    Q_INVOKABLE static QString reconnectHelp(int seconds);
    Q_INVOKABLE static bool reconnectOffersEnd(int seconds);
    // {startHorizontalOffset, startVerticalOffset, swayAmplitude,
    // startDelayMs, durationMs}.
    Q_INVOKABLE static QVariantMap reactionMotion(double micros);
    // The colour emoji face at a pixel size: without it, emoji with a text
    // form (the heart) fall to a plain black glyph of the text face.
    Q_INVOKABLE static QFont emojiFont(int pixelSize);
    // The reactions in the picker's order.
    Q_INVOKABLE static QStringList reactionSet();
};

} // namespace tovana

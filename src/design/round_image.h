#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QNetworkReply;

namespace tovana {

// A picture cut to a circle (or a rounded rectangle), filling it as a
// cropped cover. Painted through a shaped brush,
// so the shape holds whatever the scene graph: shader masks are not drawn by
// every renderer, a clipping rectangle clips square, and a canvas drew
// nothing on some of them.
class RoundImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TvRoundImage)
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // Whether the picture has loaded and is drawn.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    // Below zero (the default) the picture is cut to a circle; otherwise to
    // a rectangle with corners of this radius, e.g. a card's.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    // A picture is read at most this long on its longer side: a photo straight
    // from a camera would pass Qt's allocation limit, and the circle is small.
    static constexpr int kMaxSide = 1024;
    // A picture fetched over the network larger than this is given up.
    static constexpr qint64 kMaxDownloadBytes = 20 * 1024 * 1024;

    explicit RoundImage(QQuickItem *parent = nullptr);
    ~RoundImage() override;

    [[nodiscard]] QUrl source() const { return _source; }
    void setSource(const QUrl &source);
    [[nodiscard]] bool ready() const { return !_picture.isNull(); }
    [[nodiscard]] qreal radius() const { return _radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

    // The picture read from `device`, scaled down to kMaxSide; null when it is
    // not a picture.
    [[nodiscard]] static QImage readScaled(QIODevice *device);

Q_SIGNALS:
    void sourceChanged();
    void readyChanged();
    void radiusChanged();

protected:
    void componentComplete() override;

private:
    void _load();
    void _setPicture(const QImage &picture);

    QUrl _source;
    QImage _picture;
    qreal _radius = -1;
    QPointer<QNetworkReply> _reply;
};

} // namespace tovana

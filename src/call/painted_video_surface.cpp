/*
 * Turns each frame the sink delivers into an image and asks for a repaint, so that paint() draws
 * the latest one.
 */
#include "painted_video_surface.h"

#include <QPainter>
#include <QVideoFrame>

namespace tovana {

PaintedVideoSurface::PaintedVideoSurface(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    connect(&_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        _image = frame.toImage();
        update();
    });
}

void PaintedVideoSurface::paint(QPainter *painter)
{
    if (_image.isNull()) {
        painter->fillRect(boundingRect(), Qt::black);
        return;
    }
    // Cover: scale to fill, cropping the overflow of the longer side.
    const QSizeF target = size();
    QSizeF source = _image.size();
    const qreal scale = std::max(target.width() / source.width(), target.height() / source.height());
    // The visible part in image pixels: a 200x100 frame in a 100x100 item gives scale 1, so the
    // middle 100x100 is drawn from x = 50.
    source = target / scale;
    const QRectF from((_image.width() - source.width()) / 2, (_image.height() - source.height()) / 2, source.width(),
                      source.height());
    painter->drawImage(boundingRect(), _image, from);
}

} // namespace tovana

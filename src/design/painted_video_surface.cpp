/*
 * Takes frames from the sink and paints them at a limited rate. _onFrame() keeps the newest frame
 * and either presents it at once or arms a timer; _present() converts it to an image and requests
 * a repaint, and paint() draws that image. _lastPresentedMs ties the steps together, as the next
 * delay is measured from it.
 */
#include "painted_video_surface.h"

#include "platform/clock.h"

#include <QPainter>

#include <algorithm>

namespace tovana {

qint64 videoPresentDelay(qint64 nowMs, std::optional<qint64> lastPresentedMs, qint64 intervalMs)
{
    if (!lastPresentedMs)
        return 0;
    // With the last frame at 1000 ms and an interval of 33, a frame at 1010 waits 23 ms; one at
    // 1040 is overdue and waits 0.
    return std::max<qint64>(0, *lastPresentedMs + intervalMs - nowMs);
}

PaintedVideoSurface::PaintedVideoSurface(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // Opaque painting means that paint() has to cover the whole item, hence the black fills.
    setOpaquePainting(true);
    _presentTimer = Clock::instance().createTimer(this);
    _presentTimer->setSingleShot(true);
    connect(_presentTimer, &ClockTimer::timeout, this, &PaintedVideoSurface::_present);
    connect(&_sink, &QVideoSink::videoFrameChanged, this, &PaintedVideoSurface::_onFrame);
}

void PaintedVideoSurface::_onFrame(const QVideoFrame &frame)
{
    // Only the frame that will be drawn is converted.
    _pending = frame;
    // The running timer will pick up the frame just stored in _pending, so it is not restarted.
    if (_presentTimer->isActive())
        return;
    const qint64 delay = videoPresentDelay(Clock::instance().nowMs(), _lastPresentedMs);
    if (delay == 0)
        _present();
    else
        _presentTimer->start(delay);
}

void PaintedVideoSurface::_present()
{
    _lastPresentedMs = Clock::instance().nowMs();
    // An invalid frame clears the image, and the item turns black.
    _image = _pending.isValid() ? _pending.toImage() : QImage();
    _pending = QVideoFrame();
    ++_presented;
    update();
}

void PaintedVideoSurface::setFit(bool fit)
{
    if (_fit == fit)
        return;
    _fit = fit;
    Q_EMIT fitChanged();
    update();
}

void PaintedVideoSurface::paint(QPainter *painter)
{
    if (_image.isNull()) {
        painter->fillRect(boundingRect(), Qt::black);
        return;
    }
    if (_fit) {
        // Fit: the whole picture, centred, black on the sides it leaves.
        painter->fillRect(boundingRect(), Qt::black);
        const QSizeF shown = QSizeF(_image.size()).scaled(size(), Qt::KeepAspectRatio);
        const QRectF to(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        painter->drawImage(to, _image);
        return;
    }
    // Cover: scale to fill, cropping the overflow of the longer side.
    const QSizeF target = size();
    QSizeF source = _image.size();
    // The larger ratio fills both sides: a 200x100 image in a 100x100 item gives scale 1 and a
    // 100x100 source cut starting at x = 50.
    const qreal scale = std::max(target.width() / source.width(), target.height() / source.height());
    source = target / scale;
    const QRectF from((_image.width() - source.width()) / 2, (_image.height() - source.height()) / 2, source.width(),
                      source.height());
    painter->drawImage(boundingRect(), _image, from);
}

} // namespace tovana

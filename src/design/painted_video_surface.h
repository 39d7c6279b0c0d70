#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovana {

class ClockTimer;

// The most often a painted video tile draws: the rate the camera sends at.
inline constexpr qint64 kVideoPresentIntervalMs = 1000 / 30;

// How long a frame that arrived at nowMs waits before it is drawn, so that
// frames are drawn at most once per interval: 0 for at once.
[[nodiscard]] qint64 videoPresentDelay(qint64 nowMs, std::optional<qint64> lastPresentedMs,
                                       qint64 intervalMs = kVideoPresentIntervalMs);

// A video surface for the software scene graph, where VideoOutput draws
// nothing: it owns a sink, keeps the latest frame as an image and paints it
// scaled to cover the item (or, with `fit`, to fit in it). Each frame drawn costs the processor a full
// paint, so frames arriving faster than the video's rate are coalesced: the
// latest one is drawn when the interval is up, the ones before it never.
class PaintedVideoSurface : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVideoSink *videoSink READ videoSink CONSTANT)
    // Fit the whole picture in, black beside it, instead of covering the item.
    Q_PROPERTY(bool fit READ fit WRITE setFit NOTIFY fitChanged)

public:
    explicit PaintedVideoSurface(QQuickItem *parent = nullptr);

    [[nodiscard]] QVideoSink *videoSink() { return &_sink; }
    [[nodiscard]] bool fit() const { return _fit; }
    void setFit(bool fit);
    void paint(QPainter *painter) override;

    // How many frames were handed to the scene to draw (tests).
    [[nodiscard]] int presentedFrames() const { return _presented; }

Q_SIGNALS:
    void fitChanged();

private:
    void _onFrame(const QVideoFrame &frame);
    void _present();

    QVideoSink _sink;
    QVideoFrame _pending;
    QImage _image;
    ClockTimer *_presentTimer = nullptr;
    std::optional<qint64> _lastPresentedMs;
    int _presented = 0;
    bool _fit = false;
};

} // namespace tovana

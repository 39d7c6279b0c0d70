#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// A video surface for the software scene graph, where VideoOutput draws
// nothing: it owns a sink, keeps the latest frame as an image and paints it
// scaled to cover the item.
class PaintedVideoSurface : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVideoSink *videoSink READ videoSink CONSTANT)

public:
    explicit PaintedVideoSurface(QQuickItem *parent = nullptr);

    [[nodiscard]] QVideoSink *videoSink() { return &_sink; }
    void paint(QPainter *painter) override;

private:
    QVideoSink _sink;
    QImage _image;
};

} // namespace tovana

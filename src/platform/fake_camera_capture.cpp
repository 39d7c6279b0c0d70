/*
 * Answers camera calls from scripted fields. A start either queues its outcome on the event loop
 * or is held until becomeReady or reportFailure is called; becoming ready puts a drawn still on
 * the preview's sink. A capture returns the bytes in `picture`, after waiting for releaseCapture
 * if holdCapture is set.
 */
#include "fake_camera_capture.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVariant>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <QCoroSignal>

namespace tovana {

FakeCameraCapture::FakeCameraCapture(QObject *parent)
    : CameraCapture(parent)
{
}

void FakeCameraCapture::start()
{
    ++startCount;
    switch (startBehaviour) {
    case StartBehaviour::Ready:
        // Queued, so that the signal comes after start() has returned and the caller can still
        // connect to it.
        QMetaObject::invokeMethod(
            this, [this] { becomeReady(); }, Qt::QueuedConnection);
        break;
    case StartBehaviour::Fail:
        QMetaObject::invokeMethod(
            this, [this] { reportFailure(startError); }, Qt::QueuedConnection);
        break;
    case StartBehaviour::Hold:
        break;
    }
}

void FakeCameraCapture::becomeReady()
{
    _ready = true;
    showPreviewFrame();
    Q_EMIT ready();
}

void FakeCameraCapture::setPreview(QObject *videoOutput)
{
    // Kept even before the camera is ready; becomeReady then shows the frame, so the two calls may
    // come in either order.
    preview = videoOutput;
    if (_ready)
        showPreviewFrame();
}

void FakeCameraCapture::showPreviewFrame()
{
    if (!preview)
        return;
    auto *sink = previewSink(preview);
    if (!sink)
        return;
    // On little-endian machines this format lies in memory as B, G, R, A, the byte order of the
    // frame below, so rows can be copied unchanged.
    const QImage image = previewImage().convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return;
    // The two row lengths may differ through padding, so the shorter is copied: 640 pixels take
    // 2560 bytes, even if the frame's rows are longer.
    const int lineBytes = std::min<int>(frame.bytesPerLine(0), int(image.bytesPerLine()));
    for (int y = 0; y < image.height(); ++y)
        memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), image.constScanLine(y), size_t(lineBytes));
    frame.unmap();
    sink->setVideoFrame(frame);
}

QImage FakeCameraCapture::previewImage()
{
    // A soft studio backdrop with a figure, so the preview looks alive.
    QImage image(640, 480, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(0, 0, 640, 480);
    backdrop.setColorAt(0, QColor(0x3A, 0x2F, 0x4A));
    backdrop.setColorAt(1, QColor(0x7A, 0x3B, 0x5E));
    // A new QImage has undefined pixels; this opaque fill covers all of them before anything
    // translucent is drawn.
    painter.fillRect(image.rect(), backdrop);
    QRadialGradient light(QPointF(470, 110), 260);
    light.setColorAt(0, QColor(255, 230, 210, 120));
    light.setColorAt(1, QColor(255, 230, 210, 0));
    painter.fillRect(image.rect(), light);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x24, 0x1D, 0x2E));
    painter.drawEllipse(QPointF(320, 215), 78, 90);
    // The body ends at 320 + 220 = 540, below the 480-pixel image, so the figure is cropped at the
    // bottom edge.
    painter.drawRoundedRect(QRectF(180, 320, 280, 220), 120, 120);
    return image;
}

void FakeCameraCapture::reportFailure(const QString &error)
{
    _ready = false;
    Q_EMIT failed(error);
}

void FakeCameraCapture::releaseCapture()
{
    Q_EMIT captureReleased();
}

QCoro::Task<QByteArray> FakeCameraCapture::takePicture()
{
    ++captureCount;
    if (holdCapture) {
        // The object may be gone when the wait ends; this pointer is then null, and the capture
        // fails before a member is touched.
        QPointer<FakeCameraCapture> self(this);
        co_await qCoro(this, &FakeCameraCapture::captureReleased);
        if (!self)
            throw CameraCaptureException("camera closed");
    }
    // Read after the hold, so a test can choose the failure while the capture is waiting.
    if (captureError)
        throw CameraCaptureException(captureError->toStdString());
    const QByteArray bytes = picture;
    co_return bytes;
}

QByteArray FakeCameraCapture::fixedPicture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(0xB8, 0x20, 0x5B));
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(32, 24), 12, 12);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

} // namespace tovana

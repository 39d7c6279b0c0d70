/*
 * Finds the video sink behind a preview object and makes cameras, through a process-wide factory
 * when one is installed, else as QtCameraCapture.
 */
#include "camera_capture.h"

#include "qt_camera_capture.h"

#include <QVideoSink>

namespace tovana {

QVideoSink *previewSink(QObject *preview)
{
    if (!preview)
        return nullptr;
    if (auto *sink = qobject_cast<QVideoSink *>(preview))
        return sink;
    // An object without the property gives an invalid QVariant, which casts to nullptr.
    return qvariant_cast<QVideoSink *>(preview->property("videoSink"));
}

namespace {
CameraCapture::Factory &factory()
{
    static CameraCapture::Factory f;
    return f;
}
} // namespace

CameraCapture *CameraCapture::create(QObject *parent)
{
    if (factory())
        return factory()(parent);
    return new QtCameraCapture(parent);
}

void CameraCapture::setFactory(Factory f)
{
    factory() = std::move(f);
}

} // namespace tovana

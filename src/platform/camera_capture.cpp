#include "camera_capture.h"

#include "qt_camera_capture.h"

namespace tovana {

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

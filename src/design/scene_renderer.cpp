/*
 * Finds out what draws a window's scene and derives from it whether live effects may run. watch()
 * hooks into scene graph initialisation, reads the graphics API and the GL renderer name on the
 * render thread, and queues both to setDevice() on the object's own thread. setDevice() updates
 * the state and emits changed() only when something differs.
 */
#include "scene_renderer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QQuickWindow>

namespace tovana {

bool isSoftwareRasteriser(QByteArrayView deviceName)
{
    // Lower-cased to match the list, so "LLVMpipe (256 bits)" is recognised; an empty name matches
    // nothing.
    const QByteArray name = deviceName.toByteArray().toLower();
    for (const char *cpu : {"llvmpipe", "softpipe", "lavapipe", "swrast", "swiftshader", "basic render driver"}) {
        if (name.contains(cpu))
            return true;
    }
    return false;
}

bool liveEffectsAllowed(QSGRendererInterface::GraphicsApi api, QByteArrayView deviceName)
{
    if (api == QSGRendererInterface::Software || api == QSGRendererInterface::OpenVG)
        return false;
    return !isSoftwareRasteriser(deviceName);
}

void SceneRenderer::setDevice(QSGRendererInterface::GraphicsApi api, const QByteArray &deviceName)
{
    const bool live = liveEffectsAllowed(api, deviceName);
    // Not simply the opposite of live: OpenVG rules out effects without counting as software here.
    const bool software = api == QSGRendererInterface::Software || isSoftwareRasteriser(deviceName);
    const QString name = QString::fromUtf8(deviceName);
    if (live == _liveEffects && software == _softwareRasterised && name == _deviceName)
        return;
    _liveEffects = live;
    _softwareRasterised = software;
    _deviceName = name;
    Q_EMIT changed();
}

void SceneRenderer::watch(QQuickWindow *window)
{
    if (!window)
        return;
    // On the render thread, with the window's GL context current.
    QPointer<SceneRenderer> self(this);
    // The direct connection keeps the handler on the emitting thread; queued, it would run where
    // the GL context is not current.
    connect(
        window, &QQuickWindow::sceneGraphInitialized, window,
        [self, window] {
            const auto api = window->rendererInterface()->graphicsApi();
            QByteArray device;
            // Without a current GL context the name stays empty, and the API alone decides.
            if (QOpenGLContext *context = QOpenGLContext::currentContext())
                device = QByteArray(reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER)));
            QMetaObject::invokeMethod(
                self.data(),
                [self, api, device] {
                    // Checked again because the object may have been destroyed while the call was
                    // queued.
                    if (self)
                        self->setDevice(api, device);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

} // namespace tovana

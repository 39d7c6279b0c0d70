#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QSGRendererInterface>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickWindow;

namespace tovana {

// Whether a GL or Vulkan device name is a rasteriser running on the CPU
// (Mesa's llvmpipe, softpipe and lavapipe, SwiftShader, Windows' basic
// render driver). Such a "GPU" redraws every pixel with the processor.
[[nodiscard]] bool isSoftwareRasteriser(QByteArrayView deviceName);

// Whether effects that redo their work on every frame (a live blur of the
// video behind a control) are worth it: not under the software scene graph,
// which cannot run them, nor on a rasteriser that runs on the CPU.
[[nodiscard]] bool liveEffectsAllowed(QSGRendererInterface::GraphicsApi api, QByteArrayView deviceName);

// What the window's scene graph draws with, for the views: read once the
// scene graph of the watched window is up. Until then live effects count as
// allowed unless the scene graph is the software one.
class SceneRenderer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool liveEffects READ liveEffects NOTIFY changed)
    Q_PROPERTY(bool softwareRasterised READ isSoftwareRasterised NOTIFY changed)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] bool liveEffects() const { return _liveEffects; }
    [[nodiscard]] bool isSoftwareRasterised() const { return _softwareRasterised; }
    [[nodiscard]] QString deviceName() const { return _deviceName; }

    // Reads the device the window's scene graph was made on, once it is made.
    void watch(QQuickWindow *window);
    // What watch() found; public for tests.
    void setDevice(QSGRendererInterface::GraphicsApi api, const QByteArray &deviceName);

Q_SIGNALS:
    void changed();

private:
    // Flat until the window's renderer is known: a blur on a renderer that
    // can't run it costs more than it shows.
    bool _liveEffects = false;
    bool _softwareRasterised = false;
    QString _deviceName;
};

} // namespace tovana

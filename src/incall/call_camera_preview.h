#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class CameraCapture;
class Clock;

// The local camera of a practice call, shown in the local person's tile:
// starting while the camera opens, live once it is ready, and unavailable
// when there is no camera, it fails or it does not open in time.
class CallCameraPreview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screen")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum class Status { Starting, Ready, Unavailable };
    Q_ENUM(Status)

    static constexpr qint64 kStartTimeLimitMs = 10'000;

    explicit CallCameraPreview(Clock &clock, QObject *parent = nullptr);
    ~CallCameraPreview() override;

    [[nodiscard]] Status status() const { return _status; }
    void start();
    void stop();
    // The tile's video output; the newest one shows the camera.
    Q_INVOKABLE void attach(QObject *videoOutput);

Q_SIGNALS:
    void statusChanged();

private:
    void _setStatus(Status status);

    Clock &_clock;
    CameraCapture *_camera = nullptr; // child
    QPointer<QObject> _preview;
    Status _status = Status::Starting;
};

} // namespace tovana

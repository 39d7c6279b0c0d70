#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

namespace tovana {

class CameraCapture;
class Clock;
class RuntimePermissions;

// The connect tab's camera behind the screen: asked for permission first,
// started within a time limit and tried once more a second after a failure,
// only while the tab is shown. Each start and stop moves a generation on; a
// start that finds it moved gives up, so the last one to finish decides.
class ConnectCamera : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kTimeLimitMs = 5000;
    static constexpr qint64 kRetryDelayMs = 1000;

    ConnectCamera(RuntimePermissions &permissions, Clock &clock, QObject *parent = nullptr);
    ~ConnectCamera() override;

    // Whether the tab is shown; a start that ends while it is not gives up.
    void setShown(bool shown) { _shown = shown; }
    QCoro::Task<> startIfPermitted();
    void stop();
    // The view that shows the camera's live picture.
    void attachPreview(QObject *videoOutput);
    void setStarting(bool starting);

    [[nodiscard]] QObject *camera() const;
    [[nodiscard]] bool isReady() const { return _ready; }
    [[nodiscard]] bool isStarting() const { return _starting; }

Q_SIGNALS:
    void changed();
    void startingChanged();

private:
    QCoro::Task<> _start(int attempt);

    RuntimePermissions &_permissions;
    Clock &_clock;
    bool _shown = false;
    QPointer<CameraCapture> _camera;
    QPointer<QObject> _preview;
    bool _ready = false;
    bool _starting = false;
    quint64 _generation = 0;
};

} // namespace tovana

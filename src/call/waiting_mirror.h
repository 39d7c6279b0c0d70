#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

namespace tovana {

class CameraCapture;
class Clock;

// The waiting screen's mirrored self-view: the person's own camera while the
// search runs, opened once per screen within a time limit and given up when
// a match is taken or a peep needs the screen. Each release moves a
// generation on, so that a start still under way gives up.
class WaitingMirror : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kCameraTimeLimitMs = 5000;

    explicit WaitingMirror(Clock &clock, QObject *parent = nullptr);

    QCoro::Task<> start();
    void release();
    // The VideoOutput that shows the self-view.
    void attachPreview(QObject *videoOutput);

    [[nodiscard]] bool isReady() const { return _ready; }
    // The camera while it is open; none otherwise.
    [[nodiscard]] QObject *camera() const;

Q_SIGNALS:
    void readyChanged();

private:
    Clock &_clock;
    QPointer<CameraCapture> _camera;
    QPointer<QObject> _preview;
    bool _ready = false;
    int _generation = 0;
};

} // namespace tovana

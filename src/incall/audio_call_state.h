#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class Clock;
class ClockTimer;

// What the audio-only direct call's view shows beyond the controller: the
// loudspeaker choice and its own elapsed time, which ticks once a second
// from the moment the screen opens.
class AudioCallState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screen")
    Q_PROPERTY(bool isSpeakerOn READ isSpeakerOn NOTIFY speakerChanged)
    Q_PROPERTY(int elapsedSeconds READ elapsedSeconds NOTIFY elapsedChanged)

public:
    explicit AudioCallState(Clock &clock, QObject *parent = nullptr);
    ~AudioCallState() override;

    [[nodiscard]] bool isSpeakerOn() const { return _speakerOn; }
    [[nodiscard]] int elapsedSeconds() const { return _elapsedSeconds; }

    Q_INVOKABLE void toggleSpeaker();
    // The screen is going: the tick stops.
    void stop();

Q_SIGNALS:
    void speakerChanged();
    void elapsedChanged();

private:
    ClockTimer *_tick = nullptr; // child
    bool _speakerOn = false;
    int _elapsedSeconds = 0;
};

} // namespace tovana

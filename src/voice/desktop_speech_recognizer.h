#pragma once

#include "platform/speech_recognizer.h"

#include <QPointer>

namespace tovana {

class Clock;
class ClockTimer;

// Dictation on the desktop, where no system recogniser serves Qt: the shared
// push-to-talk recorder records while listening and, when listening stops,
// the recording goes to the speech-to-text service (the audio leaves the
// device, as push-to-talk's does). So there are no partial results, only
// one final one. Without a speech key it does not initialise.
class DesktopSpeechRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    explicit DesktopSpeechRecognizer(Clock &clock, QObject *parent = nullptr);
    ~DesktopSpeechRecognizer() override;

    QCoro::Task<bool> listen(SpeechListenOptions options) override;
    QCoro::Task<> stop() override;
    [[nodiscard]] bool isListening() const override { return _listening; }
    QCoro::Task<bool> hasMicrophonePermission() override;
    QCoro::Task<bool> requestMicrophonePermission() override;
    // The speech service needs no permission of the system's.
    QCoro::Task<bool> hasSpeechPermission() override { co_return true; }
    QCoro::Task<bool> requestSpeechPermission() override { co_return true; }

protected:
    QCoro::Task<bool> doInitialize() override;

private:
    void _stopTimer();

    Clock &_clock;
    QPointer<ClockTimer> _limitTimer;
    bool _listening = false;
    // A stop is under way whose transcription is ours to hand on.
    bool _awaitingWords = false;
};

} // namespace tovana

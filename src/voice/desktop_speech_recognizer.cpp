/*
 * Drives one dictation at a time through the shared recorder. doInitialize() requires a key and
 * subscribes to the recorder's signals; listen() starts a recording with a time limit, and stop(),
 * called from outside or by that limit's timer, ends it. The flags _listening and _awaitingWords
 * mark the two phases and decide which recorder signals are passed on. Coroutines that touch
 * members after a suspension first check a QPointer to this object, which may have been destroyed
 * meanwhile.
 */
#include "desktop_speech_recognizer.h"

#include "speech_service_config.h"
#include "voice_recording_service.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/microphone_permission.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDesktopSpeech, "tovana.voice.dictation")

using namespace Qt::StringLiterals;

namespace tovana {

DesktopSpeechRecognizer::DesktopSpeechRecognizer(Clock &clock, QObject *parent)
    : SpeechRecognizer(parent)
    , _clock(clock)
{
}

DesktopSpeechRecognizer::~DesktopSpeechRecognizer() = default;

QCoro::Task<bool> DesktopSpeechRecognizer::doInitialize()
{
    QPointer<DesktopSpeechRecognizer> self(this);
    const QString key = co_await SpeechServiceConfig::speechToTextKey();
    if (!self)
        co_return false;
    if (key.isEmpty()) {
        qCInfo(lcDesktopSpeech) << "No speech-to-text key: dictation is unavailable";
        Q_EMIT errorOccurred(u"error_speech_key_missing"_s);
        co_return false;
    }
    auto &recording = VoiceRecordingService::instance();
    // The shared recorder also serves push-to-talk: only what this
    // recogniser recorded is its result.
    connect(&recording, &VoiceRecordingService::transcriptionCompleted, this,
            [this](const QString &text, const QObject *requester) {
                // Words count only while stop() is waiting for them; clearing the flag here lets
                // one stop yield at most one final result.
                if (requester != this || !_awaitingWords)
                    return;
                _awaitingWords = false;
                Q_EMIT result(text, true);
            });
    connect(&recording, &VoiceRecordingService::errorOccurred, this,
            [this](const QString &message, const QObject *requester) {
                if (requester == this && (_listening || _awaitingWords))
                    Q_EMIT errorOccurred(message);
            });
    co_return true;
}

QCoro::Task<bool> DesktopSpeechRecognizer::listen(SpeechListenOptions options)
{
    if (!isAvailable() || _listening)
        co_return false;
    QPointer<DesktopSpeechRecognizer> self(this);
    try {
        auto starting = VoiceRecordingService::instance().startRecording(this);
        co_await std::move(starting);
    } catch (const std::exception &e) {
        qCWarning(lcDesktopSpeech).noquote() << u"Dictation could not start: "_s + QString::fromUtf8(e.what());
        co_return false;
    }
    if (!self)
        co_return false;
    // A start that did not throw is not yet taken as success: the recorder's own state decides.
    if (!VoiceRecordingService::instance().isRecording())
        co_return false;
    _listening = true;
    _awaitingWords = false;
    Q_EMIT statusChanged(u"listening"_s);

    _stopTimer();
    _limitTimer = _clock.createTimer(this);
    connect(_limitTimer, &ClockTimer::timeout, this, [this] {
        // The longest listening has passed: stop as the platform would.
        detach(stop(), lcDesktopSpeech());
    });
    // Widened before multiplying, so 30 seconds becomes 30000 ms in 64-bit arithmetic.
    _limitTimer->start(qint64(options.listenForSeconds) * 1000);
    co_return true;
}

QCoro::Task<> DesktopSpeechRecognizer::stop()
{
    // Comes first so that the limit fires at most once, even when this call was made by the timer
    // itself.
    _stopTimer();
    if (!_listening)
        co_return;
    // Both flags change before the wait, because the transcription may arrive during it and a
    // second stop() must find _listening false and return.
    _listening = false;
    _awaitingWords = true;
    Q_EMIT statusChanged(u"notListening"_s);
    QPointer<DesktopSpeechRecognizer> self(this);
    try {
        auto stopping = VoiceRecordingService::instance().stopRecording();
        co_await std::move(stopping);
    } catch (const std::exception &e) {
        // A failed stop is only logged, so the status still goes on to "done".
        qCWarning(lcDesktopSpeech).noquote() << u"Dictation did not end cleanly: "_s + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    _awaitingWords = false;
    Q_EMIT statusChanged(u"done"_s);
}

QCoro::Task<bool> DesktopSpeechRecognizer::hasMicrophonePermission()
{
    const auto status = co_await MicrophonePermission::instance().status();
    co_return status == MicrophonePermission::Status::Granted;
}

QCoro::Task<bool> DesktopSpeechRecognizer::requestMicrophonePermission()
{
    const auto status = co_await MicrophonePermission::instance().request();
    co_return status == MicrophonePermission::Status::Granted;
}

void DesktopSpeechRecognizer::_stopTimer()
{
    // deleteLater() rather than delete, since stop() can be running inside this timer's own
    // timeout.
    if (_limitTimer) {
        _limitTimer->stop();
        _limitTimer->deleteLater();
    }
    _limitTimer = nullptr;
}

} // namespace tovana

/*
 * Turns microphone taps into listening sessions on the services' speech recogniser and passes the
 * recognised words to the field. start() prepares the recogniser and the audio session, toggle()
 * begins or ends a session, and close() shuts it down and restores playback. The longer steps are
 * coroutines started with detach(), so a tap, a close() or destruction can fall between two
 * awaits. That is why they check self, _closed or _isListening again on resuming.
 */
#include "dictation_controller.h"

#include "foundation/common_function.h"
#include "foundation/toast_hub.h"
#include "platform/audio_session.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/speech_recognizer.h"
#include "voice/speech_service_config.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDictation, "tovana.chat.dictation")

using namespace Qt::StringLiterals;

namespace tovana {

DictationController::DictationController(QObject *parent)
    : QObject(parent)
{
}

DictationController::~DictationController() = default;

void DictationController::setServices(AppServices *services)
{
    if (services == _services)
        return;
    // Must come before _services changes, because _recognizer() looks it up there; later, the old
    // recogniser's words would still arrive.
    if (auto *old = _recognizer())
        disconnect(old, nullptr, this, nullptr);
    _services = services;
    if (auto *recognizer = _recognizer()) {
        connect(recognizer, &SpeechRecognizer::result, this,
                [this](const QString &words, bool) { _onSpeechResult(words); });
        connect(recognizer, &SpeechRecognizer::statusChanged, this,
                [](const QString &status) { qCDebug(lcDictation).noquote() << u"Speech status: "_s + status; });
        connect(recognizer, &SpeechRecognizer::errorOccurred, this, [this](const QString &error) {
            qCDebug(lcDictation).noquote() << u"Speech error: "_s + error;
            // Kept so that _sayUnavailable() can name the reason when a start fails afterwards.
            _lastError = error;
        });
    }
    Q_EMIT servicesChanged();
}

SpeechRecognizer *DictationController::_recognizer() const
{
    return _services ? &_services->speechRecognizer() : nullptr;
}

QString DictationController::counterTextFor(int seconds)
{
    // Two is a minimum width, so 120 seconds give "00:120".
    return u"00:"_s + u"%1"_s.arg(seconds, 2, 10, QChar(u'0'));
}

void DictationController::start()
{
    if (!_services)
        return;
    // Lets a field that was closed come back; until then toggle() ignores taps.
    _closed = false;
    if (!_recognizerReady)
        detach(initSpeech(), lcDictation());
    detach(_initAudioSession(), lcDictation());
}

void DictationController::toggle()
{
    if (!_services || _closed)
        return;
    if (_isListening) {
        // Reported here and not in stopListening(), so only a tap produces "end".
        Q_EMIT listeningState(u"end"_s);
        detach(stopListening(), lcDictation());
    } else {
        detach(startListening(), lcDictation());
    }
}

void DictationController::close()
{
    if (_closed)
        return;
    // Set before anything else, so a startListening() that is still waiting sees it when it
    // resumes and goes no further.
    _closed = true;
    // Stops the recogniser only if this field asked it to listen; a session begun elsewhere is
    // left alone.
    if (auto *recognizer = _recognizer(); recognizer && _ownsRecognizer)
        detach(recognizer->stop(), lcDictation());
    _ownsRecognizer = false;
    _stopTimer();
    detach(_resetAudioRouting(), lcDictation());
}

QCoro::Task<> DictationController::initSpeech()
{
    auto *recognizer = _recognizer();
    if (!recognizer)
        co_return;
    // The coroutine can resume after the controller is deleted; this pointer then reads null, and
    // no member may be touched.
    QPointer<DictationController> self(this);
    const bool ready = co_await recognizer->initialize();
    if (!self)
        co_return;
    if (ready != _recognizerReady) {
        _recognizerReady = ready;
        Q_EMIT recognizerReadyChanged();
    }
    if (!ready)
        qCInfo(lcDictation) << "Speech recognition is not available";
    // Permissions are looked at even when the recogniser is not ready, so the person can be asked
    // before the first tap.
    const bool granted = co_await _hasPermissions();
    if (!self)
        co_return;
    if (!granted)
        detach(_requestPermissions(), lcDictation());
}

// Without microphone permission the answer is false at once and speech is not asked for. Otherwise
// speech permission is requested first and its state read afterwards, so this check can itself
// prompt the person.
QCoro::Task<bool> DictationController::_hasPermissions()
{
    auto *recognizer = _recognizer();
    if (!recognizer)
        co_return false;
    QPointer<SpeechRecognizer> guard(recognizer);
    if (!co_await recognizer->hasMicrophonePermission() || !guard)
        co_return false;
    co_await recognizer->requestSpeechPermission();
    if (!guard)
        co_return false;
    co_return co_await recognizer->hasSpeechPermission();
}

QCoro::Task<> DictationController::_requestPermissions()
{
    auto *recognizer = _recognizer();
    if (!recognizer)
        co_return;
    QPointer<SpeechRecognizer> guard(recognizer);
    const bool microphone = co_await recognizer->requestMicrophonePermission();
    if (!guard)
        co_return;
    const bool speech = co_await recognizer->requestSpeechPermission();
    qCDebug(lcDictation) << "Microphone permission" << microphone << "speech permission" << speech;
}

// Runs in a fixed order: permissions, recogniser set-up, listening state, listen(), then the
// counter. The "start" report and the timer wait until listen() has succeeded.
QCoro::Task<> DictationController::startListening()
{
    QPointer<DictationController> self(this);
    if (!co_await _hasPermissions()) {
        if (!self)
            co_return;
        // The answer is not read here; the set-up and listen() below decide whether dictation can
        // run.
        co_await _requestPermissions();
    }
    if (!self || _closed)
        co_return;
    auto *recognizer = _recognizer();
    if (!recognizer)
        co_return;
    if (!_recognizerReady) {
        // Set up again: a key stored since the field opened counts.
        QPointer<SpeechRecognizer> guard(recognizer);
        const bool ready = co_await recognizer->initialize();
        if (!self || !guard || _closed)
            co_return;
        if (ready != _recognizerReady) {
            _recognizerReady = ready;
            Q_EMIT recognizerReadyChanged();
        }
        if (!ready) {
            // Nothing is recorded: no listening look, no counter that never moves.
            _sayUnavailable();
            co_return;
        }
    }
    // State and ownership are set before listen() is awaited, so words that arrive while it starts
    // pass the check in _onSpeechResult(). A failed start takes both back.
    _setSeconds(0);
    _setListening(true);
    _ownsRecognizer = true;
    const bool listening = co_await recognizer->listen(SpeechListenOptions{});
    if (!self)
        co_return;
    if (!listening) {
        qCWarning(lcDictation) << "The speech recogniser did not start";
        _ownsRecognizer = false;
        _setListening(false);
        _sayUnavailable();
        co_return;
    }
    // A tap or close() may have ended the session while listen() was pending; then no "start" is
    // sent and no counter runs.
    if (_closed || !_isListening)
        co_return;
    Q_EMIT listeningState(u"start"_s);
    // Drops a timer left from an earlier start, so that two never count at once.
    _stopTimer();
    _timer = _services->clock().createTimer(this);
    _timer->setSingleShot(false);
    connect(_timer, &ClockTimer::timeout, this, [this] { _setSeconds(_seconds + 1); });
    _timer->start(1000);
}

QCoro::Task<> DictationController::stopListening()
{
    QPointer<DictationController> self(this);
    if (auto *recognizer = _recognizer()) {
        co_await recognizer->stop();
        if (!self)
            co_return;
    }
    // The counter and the listening look last until the recogniser has stopped, then reset
    // together.
    _stopTimer();
    _setSeconds(0);
    _setListening(false);
}

// Only the missing key has its own text; an empty or different error gets the general one.
QString DictationController::unavailableText(const QString &error)
{
    if (error == u"error_speech_key_missing"_s)
        return SpeechServiceConfig::speechToTextKeyMissingText(u"Dictation"_s);
    return u"Dictation is unavailable: speech recognition could not start. You can type instead."_s;
}

void DictationController::_sayUnavailable()
{
    if (_services)
        _services->toastHub().showToast(unavailableText(_lastError), ToastHub::Type::Error);
}

void DictationController::_onSpeechResult(const QString &words)
{
    // Connecting to the recogniser is not enough to receive its words: before this field's first
    // listen, or after close(), they are dropped.
    if (!_ownsRecognizer || _closed)
        return;
    Q_EMIT textRecognized(CommonFunction::capitalizeFirstLetter(words));
}

QCoro::Task<> DictationController::_initAudioSession()
{
    QPointer<DictationController> self(this);
    try {
        auto &session = AudioSession::instance();
        // Set before the first await, so a close() during set-up still switches the routing back.
        _audioSessionSet = true;
        co_await session.setActive(true);
        if (!self)
            co_return;
        // Activation gets 200 ms to settle before the recording configuration is applied, and the
        // session is then activated again.
        co_await _services->clock().sleep(kAudioSessionSettleMs);
        if (!self)
            co_return;
        co_await session.configure(AudioSessionConfig::playAndRecord());
        co_await session.setActive(true);
    } catch (const std::exception &e) {
        qCWarning(lcDictation).noquote() << u"Audio session set-up failed: "_s + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> DictationController::_resetAudioRouting()
{
    // Nothing to undo if set-up never began. After the first await only locals are used, since
    // this may outlast the controller; keep members out of the rest.
    if (!_audioSessionSet || !_services)
        co_return;
    // The clock outlives the field, which may be gone by the time this ends.
    QPointer<AppServices> services(_services);
    try {
        auto &session = AudioSession::instance();
        co_await session.setActive(true);
        if (!services)
            co_return;
        co_await services->clock().sleep(kAudioRoutingSettleMs);
        co_await session.configure(AudioSessionConfig::playbackAfterRecording());
        co_await session.setActive(true);
    } catch (const std::exception &e) {
        qCWarning(lcDictation).noquote() << u"Audio routing reset failed: "_s + QString::fromUtf8(e.what());
    }
}

void DictationController::_setListening(bool listening)
{
    if (listening == _isListening)
        return;
    _isListening = listening;
    Q_EMIT isListeningChanged();
}

void DictationController::_setSeconds(int seconds)
{
    if (seconds == _seconds)
        return;
    _seconds = seconds;
    Q_EMIT secondsChanged();
}

// Can be called with no timer running, so callers need no check. The timer is stopped at once but
// deleted later, from the event loop.
void DictationController::_stopTimer()
{
    if (_timer) {
        _timer->stop();
        _timer->deleteLater();
    }
    _timer = nullptr;
}

} // namespace tovana

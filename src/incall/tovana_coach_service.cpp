/*
 * Collects transcribed speech during a call and trades it for tips from the backend.
 * WhisperCoachCapture passes segments from the shared transcription service to TovanaCoachService,
 * which appends them to a transcript while listening. A repeating 15-second tick checks the
 * spacing and the transcript length before requesting a tip. Starting, stopping and requesting are
 * coroutines, so they hold a QPointer to the service and check it before using members after an
 * await. Backend listening reports and tips need a stored token, while the capture itself runs
 * without one.
 */
#include "tovana_coach_service.h"

#include "foundation/preferences.h"
#include "foundation/token_provider.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "voice/whisper_transcription_service.h"

#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCoach, "tovana.incall.coach")

using namespace Qt::StringLiterals;

namespace tovana {

WhisperCoachCapture::WhisperCoachCapture(QObject *parent)
    : CoachCapture(parent)
{
}

QCoro::Task<> WhisperCoachCapture::start()
{
    auto &whisper = WhisperTranscriptionService::instance();
    // Dropping the previous connection keeps a second start from delivering every segment twice.
    // The new one is made before the capture starts, so the first segment is not missed.
    disconnect(_segments);
    _segments = connect(&whisper, &WhisperTranscriptionService::transcriptionSegment, this,
                        [this](const TranscriptionSegment &segment) {
                            // A segment without refined text goes on as an empty string, which the
                            // coach's _handleSegment drops.
                            Q_EMIT segmentTranscribed(segment.refinedText.value_or(QString()));
                        });
    co_await whisper.startDirectCapture();
}

bool WhisperCoachCapture::hearsMicrophone() const
{
    // Set by a start that opened the microphone; a start without one clears it.
    return WhisperTranscriptionService::instance().isCapturing();
}

QCoro::Task<> WhisperCoachCapture::stop()
{
    // Cut before the await, so segments arriving while the recording winds down no longer reach
    // the coach.
    disconnect(_segments);
    co_await WhisperTranscriptionService::instance().stopRecording();
}

QCoro::Task<> WhisperCoachCapture::forceStop()
{
    disconnect(_segments);
    co_await WhisperTranscriptionService::instance().forceStop();
}

TovanaCoachService::TovanaCoachService(AppServices &services, CoachCapture &capture, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _capture(capture)
{
    // Connected for the life of the service; _handleSegment uses the listening flag to decide
    // whether a segment counts.
    connect(&_capture, &CoachCapture::segmentTranscribed, this, &TovanaCoachService::_handleSegment);
}

QCoro::Task<bool> TovanaCoachService::startListening(QString roomId)
{
    if (_isListening) {
        qCInfo(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] Already listening");
        co_return true;
    }
    QPointer<TovanaCoachService> self(this);
    // A new session starts from a clean slate. Clearing the last request time means its first tip
    // does not have to wait out the spacing left over from an earlier session.
    _sessionId = roomId;
    _transcript.clear();
    _listeningStartedAtMs = _services.clock().nowMs();
    _lastTipRequestAtMs.reset();
    try {
        co_await _capture.start();
        if (!self)
            co_return false;
        _isListening = true;
        // Settled before listeningChanged goes out, since the hearsNothing property is notified by
        // that same signal.
        _hearsNothing = !_capture.hearsMicrophone();
        if (_hearsNothing)
            qCInfo(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] No microphone: nothing will be heard");
        const QString token = (co_await _services.tokenProvider().storedToken()).value_or(QString());
        if (!self)
            co_return false;
        if (!token.isEmpty())
            _api.reportListeningStarted(_sessionId, token);
        // Removes any earlier timer, so two of them cannot tick side by side.
        _stopTimer();
        _tipTimer = _services.clock().createTimer(this);
        _tipTimer->setSingleShot(false);
        connect(_tipTimer, &ClockTimer::timeout, this, &TovanaCoachService::_checkAndRequestTip);
        _tipTimer->start(kTickMs);
        Q_EMIT listeningChanged(true);
        co_return true;
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        qCWarning(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] Failed to start listening: ") << message;
        if (self)
            Q_EMIT errorOccurred(QStringLiteral("Failed to start listening: ") + message);
    }
    co_return false;
}

QCoro::Task<> TovanaCoachService::stopListening()
{
    if (!_isListening) {
        qCInfo(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] Not listening");
        co_return;
    }
    QPointer<TovanaCoachService> self(this);
    // The timer goes before the first await, so no tick asks for a tip while the capture is
    // stopping.
    _stopTimer();
    try {
        co_await _capture.stop();
        const QString token = (co_await _services.tokenProvider().storedToken()).value_or(QString());
        if (self && !token.isEmpty()) {
            std::optional<qint64> duration;
            // Whole seconds, rounded down: 95,400 ms is reported as 95.
            if (_listeningStartedAtMs)
                duration = (_services.clock().nowMs() - *_listeningStartedAtMs) / 1000;
            _api.reportListeningStopped(_sessionId, token, duration);
        }
    } catch (const std::exception &error) {
        qCWarning(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] Error stopping recording: ")
                                     << QString::fromUtf8(error.what());
    }
    // Reached after a caught error too, so a capture that failed to stop does not leave the
    // service marked as listening. The transcript stays readable until the next start clears it.
    if (!self)
        co_return;
    _isListening = false;
    _sessionId.reset();
    _listeningStartedAtMs.reset();
    Q_EMIT listeningChanged(false);
    qCInfo(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] Listening stopped");
}

QCoro::Task<> TovanaCoachService::forceStop()
{
    // Unlike stopListening this does not ask whether the service is listening, sends no report to
    // the backend and throws the transcript away.
    QPointer<TovanaCoachService> self(this);
    _stopTimer();
    try {
        co_await _capture.forceStop();
    } catch (const std::exception &error) {
        qCWarning(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] Error force stopping: ")
                                     << QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    _isListening = false;
    _transcript.clear();
    _sessionId.reset();
    _listeningStartedAtMs.reset();
    Q_EMIT listeningChanged(false);
}

void TovanaCoachService::toggle(const QString &roomId)
{
    if (_isListening)
        detach(stopListening(), lcCoach());
    else
        detach(startListening(roomId), lcCoach());
}

void TovanaCoachService::_handleSegment(const QString &text)
{
    if (!_isListening || text.isEmpty())
        return;
    // A person's words are content: only their length goes to the log.
    qCDebug(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] Segment transcribed: ") << text.size() << "chars";
    // Trimming removes the joining space in front of the first segment: "hello" then "there" gives
    // "hello there".
    _transcript = (_transcript + u' ' + text).trimmed();
}

void TovanaCoachService::_checkAndRequestTip()
{
    if (!_isListening)
        return;
    const qint64 now = _services.clock().nowMs();
    // A request stamped at 15.0 s blocks the 30 s tick and lets the 45 s one through. The stamp is
    // taken after the token read, so one made at 15.1 s leaves 29.9 s at that tick and the next
    // request waits for 60 s.
    if (_lastTipRequestAtMs && now - *_lastTipRequestAtMs < kMinSpacingMs) {
        qCDebug(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] Too soon since last tip (")
                                   << (now - *_lastTipRequestAtMs) / 1000 << "s)";
        return;
    }
    // The transcript is not emptied after a tip, so this threshold matters early in a session;
    // later requests are held back by the spacing alone and carry everything heard so far.
    if (_transcript.size() < kMinTranscript) {
        qCDebug(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] Not enough transcript yet (")
                                   << _transcript.size() << "chars)";
        return;
    }
    qCDebug(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] Conditions met, requesting tip...");
    detach(_requestTipFromBackend(), lcCoach());
}

QCoro::Task<> TovanaCoachService::_requestTipFromBackend()
{
    QPointer<TovanaCoachService> self(this);
    const QString token = (co_await _services.tokenProvider().storedToken()).value_or(QString());
    if (!self)
        co_return;
    // Returns before the time is stamped, so the next tick may try again at once.
    if (token.isEmpty()) {
        qCInfo(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] No auth token");
        co_return;
    }
    // Stamped before sending: a failed request holds the next one back too.
    _lastTipRequestAtMs = _services.clock().nowMs();
    try {
        const QJsonObject answer = co_await _api.getTip(_sessionId, token, _transcript);
        if (!self)
            co_return;
        const QJsonValue tip = answer.value(QStringLiteral("tip"));
        // An answer without a tip is normal: the previous tip stays in place and tipReceived is
        // not emitted.
        if (tip.isUndefined() || tip.isNull()) {
            qCInfo(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] No tip in response");
            co_return;
        }
        const QJsonObject fields = tip.toObject();
        const QJsonValue type = fields.value(QStringLiteral("type"));
        const QJsonValue text = fields.value(QStringLiteral("text"));
        // Either field may be absent, but one that is present must be a string. {"text":"Smile"}
        // is accepted with the type "tip", while a number as text throws and is logged below,
        // leaving the previous tip untouched.
        if (!tip.isObject() || !(type.isString() || type.isUndefined()) || !(text.isString() || text.isUndefined()))
            throw std::runtime_error(std::string("a tip field of the wrong kind"));
        _tipType = type.toString(QStringLiteral("tip"));
        _tipText = text.toString();
        // Delivered even when listening stopped meanwhile.
        Q_EMIT tipReceived();
    } catch (const std::exception &error) {
        qCWarning(lcCoach).noquote() << QStringLiteral("🎯 [TovanaCoach] Error getting tip: ")
                                     << QString::fromUtf8(error.what());
    }
}

void TovanaCoachService::_stopTimer()
{
    if (!_tipTimer)
        return;
    // deleteLater lets this run even while the timer is delivering its own timeout. Clearing the
    // pointer makes a second call do nothing.
    _tipTimer->stop();
    _tipTimer->deleteLater();
    _tipTimer = nullptr;
}

} // namespace tovana

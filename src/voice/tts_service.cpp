/*
 * Turns a text into narrated audio. speak waits out the request gap, silences other playback and
 * runs the request through a retry loop, where a try is one _requestAttempt; a 200 answer goes on
 * to handleResponse, which sets the timing, loads the bytes into the player and starts it. The
 * last request time and the active registration are shared by the process, the rest belongs to the
 * instance. Many methods are coroutines, so code after a co_await has to check that the service
 * still exists before touching members. While audio plays, a timer and the lifecycle handler store
 * a record of it, which forceStop removes.
 */
#include "tts_service.h"

#include "empty_audio_source.h"
#include "foundation/api_error.h"
#include "multilingual_tts_config.h"
#include "my_audio_source.h"
#include "speech_service_config.h"
#include "tts_logging.h"
#include "tts_playback_state.h"
#include "tts_speech_format.h"

#include "foundation/http_transport.h"
#include "foundation/network_failure.h"
#include "foundation/request_pipeline.h"
#include "foundation/storage_service.h"
#include "platform/audio_session.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrl>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// The speech service asks for a longer wait with 429.
enum class TtsRefusal { RateLimited, Other };
// One listed status, 429, maps to RateLimited; a status outside the table falls to the second
// argument, Other.
constexpr StatusCases<TtsRefusal, 1> kTtsRefusals{{{{429, TtsRefusal::RateLimited}}}, TtsRefusal::Other};

// The slot holds a QPointer, so it reads as null by itself once the registered instance is
// destroyed. Returning a reference lets callers both read and replace it.
QPointer<TTSService> &activeRegistration()
{
    static QPointer<TTSService> active;
    return active;
}

// Empty until the first request is made. Being static, it makes the gap between requests hold
// across instances, not just within one.
std::optional<qint64> &lastRequestTime()
{
    static std::optional<qint64> time;
    return time;
}

// Every failure of an attempt is worth another: a lost connection, the time
// limit, a refused answer or audio that could not be set up.
const RetryPolicy kRetryPolicy{TTSService::kMaxAttempts,
                               2000,
                               2000,
                               TTSService::kRequestTimeoutMs,
                               {ApiError::Kind::Connection, ApiError::Kind::Protocol, ApiError::Kind::Client,
                                ApiError::Kind::Timeout, ApiError::Kind::Format, ApiError::Kind::Unexpected},
                               {}};

// An answer other than 200: the attempt failed, the next one may do better.
class RefusedAnswer : public std::runtime_error
{
public:
    explicit RefusedAnswer(int status)
        : std::runtime_error("TTS Error: " + std::to_string(status))
    {
    }
};

// Says so before the pause that precedes the next attempt.
class RetryLog : public RetryObserver
{
public:
    // The attempt number counts from 1 and the message names the coming try, hence the plus one:
    // after attempt 1 of 3 fails it reads "attempt 2/3". Nothing is logged when no further try
    // follows.
    void attemptFailed(int attempt, const RetryPolicy &policy, std::exception_ptr, const ApiError &,
                       Outcome outcome) override
    {
        if (outcome == Outcome::Retrying)
            qCDebug(lcTts).noquote()
                << u"Retrying TTS request (attempt %1/%2)..."_s.arg(attempt + 1).arg(policy.maxAttempts);
    }
};

QString processingName(AudioPlayer::ProcessingState state)
{
    switch (state) {
    case AudioPlayer::ProcessingState::Idle:
        return u"ProcessingState.idle"_s;
    case AudioPlayer::ProcessingState::Loading:
        return u"ProcessingState.loading"_s;
    case AudioPlayer::ProcessingState::Buffering:
        return u"ProcessingState.buffering"_s;
    case AudioPlayer::ProcessingState::Ready:
        return u"ProcessingState.ready"_s;
    case AudioPlayer::ProcessingState::Completed:
        return u"ProcessingState.completed"_s;
    }
    // Reached only by a value outside the enumerators; it gives an empty name.
    return {};
}

QString playerStateText(const AudioPlayer::State &state)
{
    return u"PlayerState(playing: %1, processingState: %2)"_s.arg(state.playing ? u"true"_s : u"false"_s,
                                                                  processingName(state.processingState));
}

} // namespace

TTSService::TTSService(QObject *parent)
    : QObject(parent)
    , player(AudioPlayer::create())
    , _language(u"en"_s)
{
    // The callback captures this without a guard; that holds because _timing is a member and goes
    // away together with the service.
    _timing.onBoundary = [this](const ChunkBoundary &boundary) { Q_EMIT narrationBoundary(boundary); };
    qCDebug(lcTts).noquote() << u"🏗️ TTS CONSTRUCTOR: onTimeUpdate callback provided: true"_s;

    if (auto previous = activeRegistration(); previous && previous != this) {
        qCDebug(lcTts).noquote() << u"🔇 Stopping previous TTS instance before registering new one"_s;
        // The pointer is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures live in the temporary lambda, which is gone by the
        // time a suspended coroutine resumes.
        detach(
            [](QPointer<TTSService> previous) -> QCoro::Task<> {
                try {
                    co_await previous->forceStop();
                    qCDebug(lcTts).noquote() << u"✅ Previous TTS instance stopped"_s;
                } catch (const std::exception &e) {
                    qCDebug(lcTts).noquote()
                        << u"⚠️ Error stopping previous TTS instance: "_s + NetworkFailure::text(e);
                }
            }(previous),
            lcTts());
    }
    // Set after the stop of the previous instance was started. forceStop clears the slot only if
    // it still holds its own instance, so a stop that finishes later leaves this registration
    // alone.
    activeRegistration() = this;
    qCDebug(lcTts).noquote() << u"🎵 TTS instance registered as active"_s;

    // The order matters: the session is configured first, then the volume is set, and the playlist
    // comes last. Until that last step hasQueue() is false.
    detach(
        [](QPointer<TTSService> self) -> QCoro::Task<> {
            co_await self->configureAudioSession();
            if (!self)
                co_return;
            self->player->setVolume(1.0);
            qCDebug(lcTts).noquote() << u"TTS volume set to 1.0"_s;
            co_await self->initializeQueue();
        }(this),
        lcTts());

    qCDebug(lcTts).noquote() << u"🎨 TTS: Setting up position stream listener"_s;
    // Signal connected to signal: positions pass straight through to timeUpdated without a slot in
    // between.
    connect(player.get(), &AudioPlayer::positionChanged, this, &TTSService::timeUpdated);
    connect(player.get(), &AudioPlayer::stateChanged, this, &TTSService::onPlayerState);

    startPlaybackStatePeriodicSave();
    // With this as the context the service is named as the receiver; the step itself acts only if
    // the player is still idle after 200 ms.
    Clock::instance().singleShot(200, this, [this] { detach(delayedPlayerInitialization(), lcTts()); });
}

TTSService::~TTSService()
{
    // A newer instance may have taken the slot already, so only this instance's own registration
    // is dropped.
    if (activeRegistration() == this)
        activeRegistration() = nullptr;
}

TTSService *TTSService::activeInstance()
{
    return activeRegistration();
}

void TTSService::resetClassStateForTesting()
{
    activeRegistration() = nullptr;
    lastRequestTime().reset();
}

bool TTSService::isSaveTimerActive() const
{
    return _stateSaveTimer && _stateSaveTimer->isActive();
}

QString TTSService::voiceId() const
{
    return MultilingualTTSConfig::getVoiceForLanguage(_language, u"female"_s);
}

// Forwards each state to listeners first, then cleans up after a completed narration. While the
// playlist exists the text, audio and stored record stay; after the first forceStop has dropped
// it, completion erases them.
void TTSService::onPlayerState(const AudioPlayer::State &state)
{
    qCDebug(lcTts).noquote() << u"TTS Player state changed: "_s + processingName(state.processingState);
    Q_EMIT playerStateChanged(state);
    if (state.processingState != AudioPlayer::ProcessingState::Completed)
        return;
    if (_queue) {
        qCDebug(lcTts).noquote() << u"TTS: Queue playback completed"_s;
        return;
    }
    _currentText.reset();
    _currentAudioBytes.reset();
    clearPersistedState();
}

QCoro::Task<> TTSService::speak(QString text)
{
    // Guards the awaits below: the owner may destroy the service while this coroutine is
    // suspended, and self then reads as null. It has to be tested before _disposed, which is a
    // member.
    QPointer<TTSService> self(this);
    qCDebug(lcTts).noquote() << u"TTS: speak() called with text length: "_s + QString::number(text.size());

    if (_stateSaveTimer)
        _stateSaveTimer->stop();
    _timing.clear();
    _currentText = text;

    // A request in flight is not queued behind or replaced: the later call returns here without
    // sending anything.
    if (_isRequesting) {
        qCDebug(lcTts).noquote() << u"TTS request already in progress, ignoring new request of %1 chars"_s.arg(
            text.size());
        co_return;
    }

    // Keeps requests at least kRequestGapMs apart. If the last one began at 10000 ms and it is now
    // 10700, since is 700 and the call sleeps for 1300 ms; with since at 2000 or more it goes on
    // at once.
    if (const auto last = lastRequestTime()) {
        const qint64 since = Clock::instance().nowMs() - *last;
        if (since < kRequestGapMs) {
            const qint64 rest = kRequestGapMs - since;
            qCDebug(lcTts).noquote() << u"TTS rate limiting: waiting %1ms before next request"_s.arg(rest);
            co_await Clock::instance().sleep(rest);
            if (!self || _disposed)
                co_return;
        }
    }

    // Read again here because the sleep above gave other instances the chance to register. The
    // other one is stopped completely before this one takes the slot.
    if (auto other = activeRegistration(); other && other != this) {
        qCDebug(lcTts).noquote() << u"TTS: Stopping other active TTS instance before speaking"_s;
        co_await other->forceStop();
        if (!self || _disposed)
            co_return;
    }
    activeRegistration() = this;

    // Covers this instance's own earlier narration. Buffering counts as well, since such a player
    // may not report playing yet could still begin to sound.
    if (player->playing() || player->processingState() == AudioPlayer::ProcessingState::Buffering) {
        qCDebug(lcTts).noquote() << u"TTS player is currently playing or buffering, stopping before new request"_s;
        co_await forceStop();
        if (!self || _disposed)
            co_return;
        // Stopping our own playback dropped the registration; this instance
        // is about to sound, so it must stay the one that stopAnyActiveTTS
        // and other instances reach.
        activeRegistration() = this;
    }

    const QString voice = voiceId();
    const QVariantMap params = MultilingualTTSConfig::getLanguageParams(_language);
    qCDebug(lcTts).noquote() << u"TTS: Using voice '%1' for language '%2'"_s.arg(voice, _language);
    const QString address = SpeechServiceConfig::textToSpeechOrigin() + u"/v1/text-to-speech/"_s + voice
                            + u"/with-timestamps"_s;
    qCDebug(lcTts).noquote() << u"TTS: Using endpoint: "_s + address;

    _isRequesting = true;
    // Stamped once per speak call and before the key is read, so the gap runs from the start of a
    // request, not from its answer. The retries below do not move it.
    lastRequestTime() = Clock::instance().nowMs();

    // Stays false when no key is set up, when the attempts are used up, or when an exception
    // escapes; these cases share the clean-up at the end.
    bool success = false;
    try {
        const QString key = co_await SpeechServiceConfig::textToSpeechKey();
        if (!self || _disposed)
            co_return;
        if (key.isEmpty()) {
            qCWarning(lcTts).noquote() << u"TTS: no text-to-speech API key configured"_s;
            Q_EMIT keyMissing();
        } else {
            const HttpHeaders headers{
                {u"accept"_s, u"audio/mpeg"_s},
                {u"xi-api-key"_s, key},
                {u"Content-Type"_s, u"application/json"_s},
                {u"Connection"_s, u"Keep-Alive"_s},
            };
            const ApiRequest request{QByteArrayLiteral("POST"), QUrl(address), headers,
                                     TtsSpeechFormat::requestBody(text, params)};
            // The count sits behind a shared pointer because captures of a non-mutable lambda are
            // const and copies of the callable must go on counting together. The first attempt
            // receives 1, the next 2.
            auto number = std::make_shared<int>(0);
            const RequestPipeline::Attempt attempt = [this, self, text, request, number] {
                return _requestAttempt(self, text, request, ++*number);
            };
            // Handed to the loop as a bare pointer. It lives in this coroutine's frame, so it
            // outlasts the awaited retry.
            RetryLog retryLog;
            try {
                auto requesting = RequestPipeline::retry(attempt, kRetryPolicy, &retryLog);
                const auto response = co_await std::move(requesting);
                // An attempt that found the service disposed ends the loop
                // without an answer.
                success = kOnlyOk.accepts(response.statusCode);
            } catch (const std::exception &) {
                // Each attempt's failure is in the log already.
            }
        }
    } catch (const std::exception &e) {
        // The retry loop's failures are caught further in, so what arrives here comes from the
        // steps before it, such as reading the key.
        qCDebug(lcTts).noquote() << u"TTS: unexpected error: "_s + NetworkFailure::text(e);
    }
    if (!self)
        co_return;
    // Lowered on success and failure alike, so that the next speak gets past the guard near the
    // top.
    _isRequesting = false;
    if (!success) {
        qCDebug(lcTts).noquote() << u"Failed to get TTS after 3 attempts"_s;
        _currentText.reset();
        _currentAudioBytes.reset();
    }
}

QCoro::Task<HttpResponse> TTSService::_requestAttempt(QPointer<TTSService> self, QString text, ApiRequest request,
                                                      int number)
{
    // The pause before this attempt may have outlived the service.
    if (!self || _disposed)
        co_return HttpResponse{};
    std::optional<HttpResponse> response;
    // The exception is kept rather than thrown on at once, so that the disposal check can come
    // first. A vanished service then yields an empty answer, which ends the loop, instead of a
    // failure that would start another try.
    std::exception_ptr failure;
    try {
        // Sent as a single try with the attempt's own time limit; repeating is left to the loop in
        // speak, so the two do not multiply.
        auto sending = RequestPipeline::send(request, RetryPolicy::single(kRetryPolicy.attemptTimeoutMs));
        response = co_await std::move(sending);
    } catch (const std::exception &e) {
        qCDebug(lcTts).noquote() << u"Network error in TTS request: "_s + NetworkFailure::text(e);
        failure = std::current_exception();
    }
    if (!self || _disposed)
        co_return HttpResponse{};
    if (failure)
        std::rethrow_exception(failure);

    // The service's own table: 200 carries the audio; 429 asks for a longer
    // wait, taken even after the last attempt.
    if (!kOnlyOk.accepts(response->statusCode)) {
        qCDebug(lcTts).noquote() << u"TTS Error: "_s + QString::number(response->statusCode);
        if (kTtsRefusals.of(response->statusCode) == TtsRefusal::RateLimited) {
            qCDebug(lcTts).noquote() << u"TTS Rate limited - waiting longer before retry"_s;
            // The wait grows with the attempt: 5 seconds after the first, 10 after the second, 15
            // after the third. It comes on top of the retry loop's own pause. The cast makes the
            // product 64-bit, as the clock expects milliseconds in that width.
            co_await Clock::instance().sleep(qint64(number) * 5000);
            if (!self || _disposed)
                co_return HttpResponse{};
        }
        // Raised instead of returned, because the retry loop repeats on an exception and would
        // take a returned answer as the result.
        throw RefusedAnswer(response->statusCode);
    }
    // Setting up the audio is part of the attempt: if loading or playing fails for good, the
    // failure goes to the retry loop and the speech is requested anew.
    try {
        co_await handleResponse(text, *response);
    } catch (const std::exception &e) {
        qCDebug(lcTts).noquote() << u"Error setting up TTS: "_s + NetworkFailure::text(e);
        failure = std::current_exception();
    }
    // With the service gone nothing may raise any more, so a failure becomes the empty answer and
    // a finished set-up is still reported as it was.
    if (!self || _disposed)
        co_return failure ? HttpResponse{} : *response;
    if (failure)
        std::rethrow_exception(failure);
    co_return *response;
}

QCoro::Task<> TTSService::setSourceBytes(QByteArray bytes)
{
    // Kept for the saved record, and copied before the move below empties the parameter.
    // QByteArray shares its data, so this does not duplicate the audio. The timing must be set
    // before this method is called, since calibrate scales whatever is there when the player
    // reports the duration.
    _currentAudioBytes = bytes;
    const auto duration = co_await player->setAudioSource(std::make_shared<MyAudioSource>(std::move(bytes)));
    calibrate(duration);
}

// Leaves a player that is already sounding alone. The reference parameter is read before the only
// suspension, so a later change to this method must not use it after the co_await.
QCoro::Task<> TTSService::startPlaybackIfIdle(const QString &logLine)
{
    if (player->playing())
        co_return;
    qCDebug(lcTts).noquote() << logLine;
    co_await player->play();
}

// Takes one of three paths: JSON with audio and timing, JSON lacking either, or an answer that
// raised on the way. The last two treat the whole body as raw audio with dummy timing. They meet
// again at the play call at the end.
QCoro::Task<> TTSService::handleResponse(QString text, HttpResponse response)
{
    QPointer<TTSService> self(this);
    // Carries the message out of the handler, because C++ does not allow co_await inside a catch
    // block and the fallback has to await.
    std::optional<QString> unparsable;
    try {
        const QString json = TtsSpeechFormat::bodyText(response);
        QJsonParseError parseError;
        const auto doc = QJsonDocument::fromJson(json.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw FormatException(parseError.errorString());
        if (!doc.isObject())
            throw FormatException(u"the answer is not a JSON object"_s);
        const QJsonObject object = doc.object();
        const QJsonValue audio = object.value(u"audio_base64"_s);
        const QJsonValue alignment = object.value(u"normalized_alignment"_s);
        // Both fields have to be present and not null. A field that is present with the wrong type
        // is not treated as missing; it raises below and leads to the exception path.
        const bool timed = !audio.isUndefined() && !audio.isNull() && !alignment.isUndefined() && !alignment.isNull();
        if (timed) {
            if (!alignment.isObject())
                throw FormatException(u"normalized_alignment is not an object"_s);
            // Set before the audio is decoded so that setSourceBytes can calibrate it. If the
            // audio then proves unusable, the exception path replaces this timing with dummies.
            _timing.setAlignments(TtsSpeechFormat::alignmentsOf(alignment.toObject()));
            if (!audio.isString())
                throw FormatException(u"audio_base64 is not text"_s);
            // Strict decoding makes a stray character an error; without the flag it would be
            // skipped and damaged audio would reach the player.
            const auto decoded = QByteArray::fromBase64Encoding(audio.toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw FormatException(u"audio_base64 is not Base64"_s);
            co_await setSourceBytes(*decoded);
            if (!self)
                co_return;
            qCDebug(lcTts).noquote() << u"🎯 Before emitting boundary: _alignments.length = "_s
                                            + QString::number(alignments().size());
            // Comes after setSourceBytes, so any calibration has been applied by the time the
            // boundary goes out.
            _timing.emitBoundaryForSingleChunk(text);
            qCDebug(lcTts).noquote() << u"🎯 After emitting boundary: _alignments.length = "_s
                                            + QString::number(alignments().size());
            co_await startPlaybackIfIdle(u"TTS: Starting playback after setting source"_s);
            if (!self)
                co_return;
            qCDebug(lcTts).noquote() << u"🎯 After player.play(): _alignments.length = "_s
                                            + QString::number(alignments().size());
            // An empty characters list is valid input to alignmentsOf and gives no timing, so the
            // dummies stand in and the boundary is sent again with them.
            if (alignments().isEmpty()) {
                qCDebug(lcTts).noquote() << u"🚨 Alignments are empty, creating dummy alignments"_s;
                _timing.createDummyAlignments(text);
                _timing.emitBoundaryForSingleChunk(text);
            } else {
                qCDebug(lcTts).noquote() << u"✅ Real alignments preserved: "_s + QString::number(alignments().size())
                                                + u" alignments"_s;
            }
        } else {
            qCDebug(lcTts).noquote()
                << u"Expected JSON with audio_base64 but got different format, falling back to raw audio"_s;
            qCDebug(lcTts).noquote() << u"🚨 FALLBACK PATH: Creating dummy alignments (was: "_s
                                            + QString::number(alignments().size()) + u")"_s;
            // Created before the source is set, so that calibrate has times to fit to the duration
            // the player reports.
            _timing.createDummyAlignments(text);
            _timing.emitBoundaryForSingleChunk(text);
            co_await setSourceBytes(response.body);
            if (!self)
                co_return;
            co_await startPlaybackIfIdle(u"TTS: Starting fallback playback after setting source"_s);
        }
    } catch (const std::exception &e) {
        // Every standard exception of the block ends here, from a parse error to a source that
        // would not load, and the body is then tried as raw audio.
        unparsable = NetworkFailure::text(e);
    }
    if (!self)
        co_return;
    if (unparsable) {
        qCDebug(lcTts).noquote() << u"Could not parse JSON response from with-timestamps endpoint: "_s + *unparsable;
        qCDebug(lcTts).noquote() << u"🚨 EXCEPTION PATH: Creating dummy alignments (was: "_s
                                        + QString::number(alignments().size()) + u")"_s;
        _timing.createDummyAlignments(text);
        _timing.emitBoundaryForSingleChunk(text);
        co_await setSourceBytes(response.body);
        if (!self)
            co_return;
    }

    qCDebug(lcTts).noquote() << u"TTS: About to play..."_s;
    qCDebug(lcTts).noquote() << u"TTS: Setting volume to 1.0"_s;
    // The chat screen can change the volume of the public player, so it is put back to 1.0 before
    // playback.
    player->setVolume(1.0);
    qCDebug(lcTts).noquote() << u"TTS: Calling player.play()..."_s;
    try {
        co_await player->play();
    } catch (const std::exception &e) {
        qCDebug(lcTts).noquote() << u"TTS: ❌ Error in play(): "_s + NetworkFailure::text(e);
        // Passed on so that _requestAttempt counts the attempt as failed; swallowing it here would
        // make speak report success.
        throw;
    }
    if (!self)
        co_return;
    qCDebug(lcTts).noquote() << u"TTS: ✅ play() completed successfully"_s;
    qCDebug(lcTts).noquote() << u"TTS: Playing: "_s + (player->playing() ? u"true"_s : u"false"_s);
    qCDebug(lcTts).noquote() << u"TTS: Player state: "_s + playerStateText(player->state());
    qCDebug(lcTts).noquote() << u"TTS: Processing state: "_s + processingName(player->processingState());
}

// Stretches the character times to the real length of the audio. If the timing ends at 10000 ms
// and the player reports 11000, the scale is 1.1, and a character at 500 ms lasting 80 moves to
// 550 lasting 88. Without a duration or timing nothing changes.
void TTSService::calibrate(std::optional<qint64> durationMs)
{
    const auto &current = alignments();
    if (!durationMs || current.isEmpty())
        return;
    const qint64 actual = *durationMs;
    const qint64 expected = current.last().startTimeMs + current.last().durationMs;
    // Timing that ends at 0 ms gives no ratio to scale by; it stays as it is.
    if (expected <= 0)
        return;
    const double scale = double(actual) / double(expected);
    qCDebug(lcTts).noquote()
        << u"🎯 Audio calibration: actual=%1ms, expected=%2ms, scale=%3"_s.arg(actual).arg(expected).arg(scale, 0, 'f',
                                                                                                        3);
    // Compared in whole milliseconds, so that exactly 5 percent is not
    // pushed over the limit by rounding in the ratio.
    if (20 * std::abs(actual - expected) <= expected)
        return;
    qCDebug(lcTts).noquote() << u"🎯 Applying calibration scale factor %1 to alignments"_s.arg(scale, 0, 'f', 3);
    // Built as a separate list because current refers to the one setAlignments replaces. Start and
    // duration are rounded on their own, so neighbours can drift by a millisecond: at scale 1.1, 4
    // ms lasting 4 stays 4 and 4, while the next start, 8, becomes 9.
    QList<CharAlignment> scaled;
    scaled.reserve(current.size());
    for (const auto &a : current)
        scaled.append(
            CharAlignment{a.character, int(std::round(a.startTimeMs * scale)), int(std::round(a.durationMs * scale))});
    _timing.setAlignments(std::move(scaled));
}

QCoro::Task<> TTSService::forceStop()
{
    QPointer<TTSService> self(this);
    if (player->playing()) {
        co_await player->stop();
        if (!self)
            co_return;
        co_await player->pause();
        if (!self)
            co_return;
    }
    // Stops the player even if it was not sounding, provided the playlist still exists, and drops
    // the list for good, which switches on the clean-up in onPlayerState.
    co_await clearQueue();
    if (!self)
        co_return;
    _pausedByLifecycle = false;
    _isRequesting = false;
    clearPersistedState();
    // A disposed service must not get its save timer back.
    if (!_disposed)
        startPlaybackStatePeriodicSave();
    if (activeRegistration() == this) {
        activeRegistration() = nullptr;
        qCDebug(lcTts).noquote() << u"🔇 Cleared active TTS instance reference"_s;
    }
    qCDebug(lcTts).noquote() << u"TTS playback forcibly stopped and state cleared"_s;
}

// Reopens speak for the next call and nothing more: player, text and timing keep their state.
void TTSService::resetRequestingState()
{
    qCDebug(lcTts).noquote() << u"Force resetting TTS requesting state from "_s
                                    + (_isRequesting ? u"true"_s : u"false"_s) + u" to false"_s;
    _isRequesting = false;
}

QCoro::Task<> TTSService::stopAnyActiveTTS()
{
    QPointer<TTSService> active = activeRegistration();
    if (!active) {
        qCDebug(lcTts).noquote() << u"ℹ️ No active TTS instance to stop"_s;
        co_return;
    }
    qCDebug(lcTts).noquote() << u"🔇 Stopping active TTS instance from static method"_s;
    try {
        co_await active->forceStop();
        qCDebug(lcTts).noquote() << u"✅ Active TTS instance stopped successfully"_s;
    } catch (const std::exception &e) {
        qCDebug(lcTts).noquote() << u"⚠️ Error stopping active TTS instance: "_s + NetworkFailure::text(e);
        // forceStop may have raised before it reached its own clearing of the slot, so it is done
        // here.
        activeRegistration() = nullptr;
    }
}

QCoro::Task<> TTSService::dispose()
{
    QPointer<TTSService> self(this);
    // Raised before the first await, so that a suspended speak or attempt that resumes during the
    // release sees it and backs out.
    _disposed = true;
    if (_stateSaveTimer)
        _stateSaveTimer->stop();
    co_await player->release();
    if (!self)
        co_return;
    if (activeRegistration() == this) {
        activeRegistration() = nullptr;
        qCDebug(lcTts).noquote() << u"🎵 TTS active instance cleared"_s;
    }
}

// ---- player preparation, playlist, saved state, lifecycle ----

QCoro::Task<> TTSService::configureAudioSession()
{
    QPointer<TTSService> self(this);
    try {
        co_await AudioSession::instance().configure(AudioSessionConfig{});
        co_await AudioSession::instance().setActive(true);
        // The awaits above use only the shared session; the player, a member, is first touched
        // after this check.
        if (!self)
            co_return;
        // Has its own handler so that a failed preload is logged without being counted as a failed
        // session set-up.
        try {
            co_await player->setAudioSource(std::make_shared<EmptyAudioSource>());
            if (!self)
                co_return;
            co_await player->pause();
            qCDebug(lcTts).noquote() << u"✅ Audio player pre-initialized successfully"_s;
        } catch (const std::exception &e) {
            qCDebug(lcTts).noquote() << u"⚠️ Non-critical error pre-initializing player: "_s
                                            + NetworkFailure::text(e);
        }
        qCDebug(lcTts).noquote() << u"✅ Audio session configured for speaker playback"_s;
    } catch (const std::exception &e) {
        qCDebug(lcTts).noquote() << u"⚠️ Error configuring audio session: "_s + NetworkFailure::text(e);
    }
}

QCoro::Task<> TTSService::delayedPlayerInitialization()
{
    // Second chance for the preload: a player that has left the idle state is not given the empty
    // source, which would replace what it holds.
    if (_disposed || player->processingState() != AudioPlayer::ProcessingState::Idle)
        co_return;
    try {
        co_await player->setAudioSource(std::make_shared<EmptyAudioSource>());
        qCDebug(lcTts).noquote() << u"Delayed player initialization complete"_s;
    } catch (const std::exception &e) {
        qCDebug(lcTts).noquote() << u"Delayed initialization error: "_s + NetworkFailure::text(e);
    }
}

QCoro::Task<> TTSService::initializeQueue()
{
    _queue = QList<std::shared_ptr<StreamAudioSource>>{};
    qCDebug(lcTts).noquote() << u"✅ TTS Queue initialized (not yet set as audio source)"_s;
    qCDebug(lcTts).noquote() << u"TTS: Reset _isProcessingQueue to false during queue creation"_s;
    // Nothing is awaited here; the co_return is what makes the function a coroutine that can
    // return a Task.
    co_return;
}

QCoro::Task<> TTSService::clearQueue()
{
    // Without a playlist the player is not touched, so a caller cannot rely on this method to
    // silence it.
    if (!_queue)
        co_return;
    QPointer<TTSService> self(this);
    co_await player->stop();
    if (!self)
        co_return;
    _queue.reset();
    qCDebug(lcTts).noquote() << u"TTS: Queue cleared"_s;
}

void TTSService::startPlaybackStatePeriodicSave()
{
    // The timer is made once and reused. Stopping and starting it begins a full new interval, so
    // the next save comes 5 seconds after the latest call.
    if (!_stateSaveTimer) {
        _stateSaveTimer = Clock::instance().createTimer(this);
        _stateSaveTimer->setSingleShot(false);
        connect(_stateSaveTimer, &ClockTimer::timeout, this, &TTSService::savePlaybackState);
    }
    _stateSaveTimer->stop();
    _stateSaveTimer->start(kStateSaveIntervalMs);
}

void TTSService::savePlaybackState()
{
    // A record needs text, audio and a sounding player. A paused narration is therefore not saved
    // again, and the last stored position stands.
    if (!_currentText || !_currentAudioBytes || !player->playing())
        return;
    TTSPlaybackState record{*_currentText, player->positionMs(), *_currentAudioBytes, alignments(),
                            Clock::instance().now()};
    StorageService::instance().setString(QString::fromLatin1(TTSPlaybackState::kSettingsKey),
                                         QString::fromUtf8(record.toJson()));
}

// Empties the live text, audio and timing too, not just the stored record, so callers must not
// need them afterwards.
void TTSService::clearPersistedState()
{
    StorageService::instance().remove(QString::fromLatin1(TTSPlaybackState::kSettingsKey));
    _currentText.reset();
    _currentAudioBytes.reset();
    _timing.clear();
    qCDebug(lcTts).noquote() << u"Cleared persisted TTS state"_s;
}

void TTSService::handleAppLifecycleChange(bool isInForeground)
{
    qCDebug(lcTts).noquote() << u"TTS handling lifecycle change: isInForeground="_s
                                    + (isInForeground ? u"true"_s : u"false"_s);
    if (!isInForeground) {
        if (player->playing()) {
            qCDebug(lcTts).noquote() << u"App paused, saving playback state"_s;
            // Must precede the pause, since savePlaybackState does nothing once the player has
            // stopped playing.
            savePlaybackState();
            detach(player->pause(), lcTts());
            _pausedByLifecycle = true;
        }
        return;
    }
    // The flag tells a pause made by this handler from one made on the chat screen, which stays
    // paused. forceStop lowers the flag, and text that has been cleared means there is nothing
    // left to resume.
    if (_pausedByLifecycle && _currentText) {
        qCDebug(lcTts).noquote() << u"App resumed, attempting to resume playback"_s;
        player->setVolume(1.0);
        detach(
            [](QPointer<TTSService> self) -> QCoro::Task<> {
                try {
                    co_await self->player->play();
                } catch (const std::exception &e) {
                    qCDebug(lcTts).noquote() << u"TTS: could not resume playback: "_s + NetworkFailure::text(e);
                }
            }(this),
            lcTts());
        _pausedByLifecycle = false;
    }
}

} // namespace tovana

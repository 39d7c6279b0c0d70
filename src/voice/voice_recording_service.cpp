/*
 * Records speech to a temporary file, judges whether it holds usable speech, has it transcribed
 * and sends out the cleaned text by signal. Control runs from startRecording to stopRecording,
 * which itself awaits transcribeAudio and then deletes the file. The requester set at the start is
 * carried along to the result and error signals, so that listeners can tell whose recording it
 * was. The recording flag, the elapsed seconds and the level counters are shared by these steps.
 * Most steps are coroutines that can outlive the service, which is why they hold a guarded pointer
 * to it and test that after waiting.
 */
#include "voice_recording_service.h"

#include "platform/service_parts.h"

#include "clock_deadline.h"
#include "foundation/api_error.h"
#include "speech_service_config.h"
#include "speech_to_text_request.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/network_failure.h"
#include "foundation/plain_exception.h"
#include "platform/audio_recorder.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/microphone_permission.h"
#include "platform/secure_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcVoiceRecording, "tovana.voice.recording")

namespace {

const QString kPlatform = u"android"_s;
const QString kSilentRecording = u"Audio recording appears to be silent. Please check microphone and speak louder."_s;

void track(const QString &event, const QVariantMap &properties)
{
    MixpanelAnalyticsService::instance().track(event, properties);
}

QString isoNow()
{
    return Clock::instance().now().toString(Qt::ISODateWithMs);
}

// A missing or null entry gives the fallback, while an entry of another type raises
// FormatException, which makes transcribeAudio report the whole transcription as failed.
double numberOr(const QJsonObject &object, const QString &key, double fallback)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isDouble())
        throw FormatException(key + u" is not a number"_s);
    return value.toDouble();
}

// A transcription turned down for its quality; its text has been reported.
struct QualityRejected
{
};

// Missing and null entries give an empty text, strings are trimmed, and other values go through
// QVariant, so the number 42 becomes "42".
QString textOf(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (value.isString())
        return value.toString().trimmed();
    return value.toVariant().toString().trimmed();
}

} // namespace

VoiceRecordingService::VoiceRecordingService()
    : _recorder(AudioRecorder::create())
    , _modelName(u"whisper-large-v3-turbo"_s)
{
}

VoiceRecordingService::~VoiceRecordingService() = default;

VoiceRecordingService &VoiceRecordingService::instance()
{
    // Deleted by the event loop once its root lets it go: a recording or
    // transcription step may still be on the stack.
    return ServiceParts::current().get<VoiceRecordingService>([] {
        return std::shared_ptr<VoiceRecordingService>(new VoiceRecordingService(),
                                                      [](VoiceRecordingService *service) { service->deleteLater(); });
    });
}

void VoiceRecordingService::resetForTesting()
{
    const auto parts = ServiceParts::current();
    if (auto service = parts.find<VoiceRecordingService>()) {
        // Deletion only happens later through the event loop, so the timer and the recorder are
        // shut down here and not left to the destructor.
        service->dispose();
        parts.set<VoiceRecordingService>(nullptr);
    }
}

// Fetch the recorder anew for each use instead of keeping the reference: after a release the next
// call replaces the object.
AudioRecorder &VoiceRecordingService::recorder()
{
    // The recorder lives as long as the process; a screen that released it
    // on closing must not leave the next screen without one.
    if (!_recorder || _recorder->isReleased())
        _recorder = AudioRecorder::create();
    return *_recorder;
}

// 75 seconds give "01:15". Minutes are not carried into hours, so 3600 seconds give "60:00".
QString VoiceRecordingService::formatDuration(int seconds)
{
    return u"%1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

void VoiceRecordingService::updateCustomPrompt(const QString &prompt)
{
    _customPrompt = prompt.left(700);
}

void VoiceRecordingService::reportError(const QString &message, const QObject *requester)
{
    Q_EMIT errorOccurred(message, requester);
}

// ---- permission ----

QCoro::Task<> VoiceRecordingService::initialize()
{
    // The result is ignored on purpose of the flow: a missing key does not fail initialisation,
    // since transcribeAudio tries to load it again when it is needed.
    co_await loadApiKey();
    try {
        track(u"voice_init_attempted"_s, {{u"platform"_s, kPlatform}});
        // The recorder's own answer comes first; the system permission is only looked at when the
        // recorder says no.
        bool granted = co_await recorder().hasPermission();
        track(u"voice_permission_checked"_s,
              {{u"method"_s, u"recorder"_s}, {u"permission_granted"_s, granted}, {u"platform"_s, kPlatform}});
        if (granted)
            co_return;

        auto &permission = MicrophonePermission::instance();
        auto status = co_await permission.status();
        track(u"voice_permission_checked"_s, {{u"method"_s, u"permission_handler"_s},
                                              {u"permission_status"_s, MicrophonePermission::statusText(status)},
                                              {u"platform"_s, kPlatform}});
        // Both kinds of denial lead to a request. Any other status is kept as it is and judged
        // below.
        if (status == MicrophonePermission::Status::Denied
            || status == MicrophonePermission::Status::PermanentlyDenied) {
            track(u"voice_permission_request_attempt"_s,
                  {{u"previous_status"_s, MicrophonePermission::statusName(status)}, {u"platform"_s, kPlatform}});
            status = co_await permission.request();
            track(u"voice_permission_request_result"_s,
                  {{u"new_status"_s, MicrophonePermission::statusName(status)},
                   {u"request_granted"_s, status == MicrophonePermission::Status::Granted},
                   {u"platform"_s, kPlatform}});
        }
        // The request may have changed the recorder's answer, and a yes from the recorder settles
        // the matter whatever the status says.
        granted = co_await recorder().hasPermission();
        if (granted)
            co_return;
        if (status == MicrophonePermission::Status::PermanentlyDenied)
            throw PlainException(
                u"Microphone access denied. Please enable it in Settings > Privacy & Security > Microphone"_s);
        // The system reports the permission as granted although the recorder still says no; the
        // system's word is enough to finish initialisation.
        if (status == MicrophonePermission::Status::Granted)
            co_return;
        throw PlainException(u"Microphone permission not granted"_s);
    } catch (const std::exception &e) {
        qCWarning(lcVoiceRecording).noquote() << u"Voice initialisation failed: "_s + NetworkFailure::text(e);
        // Passed on so that the caller knows initialisation failed; the input widget then stays
        // uninitialised and can try again.
        throw;
    }
}

// ---- recording ----

QCoro::Task<> VoiceRecordingService::startRecorder(QString path)
{
    // The path is taken by value, so the coroutine's frame owns it for as long as the start is
    // pending.
    co_await recorder().start(RecordConfig{}, path);
}

QCoro::Task<> VoiceRecordingService::startRecording(const QObject *requester)
{
    const qint64 sessionId = Clock::instance().nowMs();
    // Tracked ahead of the check below, so an attempt made during a running recording is counted
    // too.
    track(u"voice_recording_start_attempt"_s,
          {{u"session_id"_s, QString::number(sessionId)}, {u"timestamp"_s, isoNow()}});
    // A second start is ignored without an error and leaves the requester of the running recording
    // in place.
    if (_isRecording)
        co_return;
    _requester = requester;

    QPointer<VoiceRecordingService> self(this);
    try {
        if (!co_await recorder().hasPermission())
            qCDebug(lcVoiceRecording) << "Recorder reports no microphone permission; trying anyway";
        // The millisecond time in the name keeps recordings started at different moments in
        // separate files.
        const QString path =
            QDir(QDir::tempPath()).filePath(u"voice_recording_%1.m4a"_s.arg(Clock::instance().nowMs()));
        recorder().setLevelInterval(100);
        // A start that has not finished within 10 seconds gives false, which is turned into an
        // exception below and handled like any other failed start.
        const bool started = co_await ClockDeadline::finishesWithin(startRecorder(path), kStartLimitMs);
        if (!self)
            co_return;
        if (!started)
            throw PlainException(u"Recording start timed out - this usually indicates permission issues. Please "
                                 u"restart the app to refresh permissions."_s);

        // Set only once the recorder has really started, so isRecording stays false while the
        // start is pending or after it has failed.
        _isRecording = true;
        elapsedSeconds = 0;
        subscribeToLevels();

        // An earlier timer left running would also add to elapsedSeconds, and the count would
        // advance by more than one a second.
        stopDurationTimer();
        _durationTimer = Clock::instance().createTimer(this);
        _durationTimer->setSingleShot(false);
        connect(_durationTimer, &ClockTimer::timeout, this, [this] {
            ++elapsedSeconds;
            if (!isSignalConnected(QMetaMethod::fromSignal(&VoiceRecordingService::durationUpdated)))
                qCDebug(lcVoiceRecording) << "onDurationUpdate callback is not set";
            Q_EMIT durationUpdated(elapsedSeconds);
        });
        _durationTimer->start(1000);

        Q_EMIT recordingStateChanged();
        Haptics::medium();
        track(u"voice_recording_started"_s,
              {{u"recording_duration_start"_s, isoNow()}, {u"permission_granted"_s, true}});
    } catch (const std::exception &e) {
        // With the service gone there is no state to reset and no one to emit the signal, so only
        // the exception goes on.
        if (!self)
            throw;
        _isRecording = false;
        track(u"voice_recording_start_failed"_s, {{u"error_message"_s, NetworkFailure::text(e)},
                                                  {u"error_type"_s, NetworkFailure::typeName(e)},
                                                  {u"platform"_s, kPlatform}});
        reportError(u"Failed to start recording: "_s + NetworkFailure::text(e), _requester);
        throw;
    }
}

void VoiceRecordingService::subscribeToLevels()
{
    // Without dropping the old connection, each sample would be counted once per connection. The
    // counters restart with it, so the share of quiet samples belongs to this recording alone.
    cancelLevelSubscription();
    _levelSamples = 0;
    _quietLevelSamples = 0;
    _amplitudeSubscription = connect(&recorder(), &AudioRecorder::levelSampled, this, [this](double decibels) {
        ++_levelSamples;
        if (decibels < -50.0)
            ++_quietLevelSamples;
        // Looked at on every tenth sample from the 30th on, so a quiet opening does not trigger
        // it. At 30 samples the limit is 24, so 25 quiet ones cause the warning. It is only
        // logged; the recording goes on.
        if (_levelSamples % 10 == 0 && _levelSamples > 20 && _quietLevelSamples > 0.8 * _levelSamples)
            qCWarning(lcVoiceRecording).noquote()
                << u"Input level below -50 dB for %1 of %2 samples - the microphone may be muted"_s
                       .arg(_quietLevelSamples)
                       .arg(_levelSamples);
    });
    if (!_amplitudeSubscription)
        qCDebug(lcVoiceRecording) << "Could not follow the input level";
}

void VoiceRecordingService::cancelLevelSubscription()
{
    if (_amplitudeSubscription)
        disconnect(_amplitudeSubscription);
    // Emptying the handle makes a repeated call do nothing.
    _amplitudeSubscription = {};
}

void VoiceRecordingService::stopDurationTimer()
{
    if (_durationTimer) {
        _durationTimer->stop();
        // Deletion is left to the event loop, so this may run while the timer's own signal is
        // being handled. The guarded pointer becomes null by itself once the timer is gone.
        _durationTimer->deleteLater();
    }
}

QCoro::Task<> VoiceRecordingService::stopRecording()
{
    // Copied now because the counter is set to zero further down, before the silence check and the
    // tracking event need the length.
    const int remembered = elapsedSeconds;
    // A recording started for someone else meanwhile does not take this one's words.
    const QPointer<const QObject> requester = _requester;
    if (!_isRecording) {
        qCDebug(lcVoiceRecording) << "stopRecording called while not recording";
        co_return;
    }
    QPointer<VoiceRecordingService> self(this);
    try {
        const std::optional<QString> path = co_await recorder().stop();
        if (!self)
            co_return;
        // The recording is declared over before the file is examined, so listeners leave the
        // recording state even when the file is missing or silent, and need not wait for the
        // transcription.
        _isRecording = false;
        stopDurationTimer();
        cancelLevelSubscription();
        elapsedSeconds = 0;
        Q_EMIT recordingStateChanged();
        Haptics::light();

        if (!path || path->isEmpty())
            throw PlainException(u"Recording failed - no audio file created"_s);

        const QFileInfo info(*path);
        if (!info.exists())
            throw std::runtime_error(("recording not found at " + *path).toStdString());
        const qint64 size = info.size();
        // A recording stopped before the first tick counts zero seconds. It skips the silence
        // check, which would otherwise divide by zero.
        if (remembered > 0) {
            // Compressed silence takes far fewer bytes than speech, so size stands in for
            // loudness. For 10 seconds 95000 bytes are expected; a file of 20000 bytes gives about
            // 0.21, which is below 0.3 and counts as silent.
            const double ratio = double(size) / (remembered * kBytesPerSecondOfSpeech);
            if (ratio < kSilenceRatio) {
                QString copy = *path;
                copy.replace(u".m4a"_s, u"_DEBUG_SILENCE.m4a"_s);
                // QFile::copy refuses to overwrite an existing file, so a leftover copy of the
                // same name has to go first.
                QFile::remove(copy);
                if (!QFile::copy(*path, copy))
                    throw std::runtime_error(("could not copy the recording to " + copy).toStdString());
                qCWarning(lcVoiceRecording).noquote()
                    << u"Recording looks silent (%1 bytes in %2 s); kept for inspection"_s.arg(size).arg(remembered);
                reportError(kSilentRecording, requester);
                // This ends normally and without an exception: the person is told through the
                // error signal, and nothing is sent for transcription.
                co_return;
            }
        }

        track(u"voice_recording_stopped"_s,
              {{u"recording_duration_seconds"_s, remembered}, {u"file_size_bytes"_s, size}, {u"file_path"_s, *path}});
        // transcribeAudio deals with its own failures and rejections, so the deletion below also
        // follows an unsuccessful transcription. That deletion uses only local values and
        // therefore works even if the service has gone meanwhile.
        co_await transcribeAudio(*path, requester);
        if (QFile::exists(*path) && !QFile::remove(*path))
            qCDebug(lcVoiceRecording) << "Could not delete the recording";
    } catch (const std::exception &e) {
        if (self)
            reportError(u"Failed to stop recording: "_s + NetworkFailure::text(e), requester);
        throw;
    }
}

void VoiceRecordingService::dispose()
{
    stopDurationTimer();
    cancelLevelSubscription();
    // The recorder is released but the object is kept; recorder() notices the release and creates
    // a new one at the next use.
    if (_recorder)
        _recorder->release();
    // Nothing records after the release; the next start begins afresh.
    _isRecording = false;
    elapsedSeconds = 0;
}

// ---- transcription ----

QCoro::Task<bool> VoiceRecordingService::loadApiKey()
{
    QPointer<VoiceRecordingService> self(this);
    const QString entry = QString::fromLatin1(SpeechServiceConfig::kSpeechToTextKeyEntry);
    try {
        // The stored key takes precedence. An empty stored value counts as none and falls through
        // to the configured key.
        const auto stored = co_await SecureStore::instance().read(entry);
        if (!self)
            co_return false;
        if (stored && !stored->isEmpty()) {
            _apiKey = *stored;
            co_return true;
        }
        const QString configured = SpeechServiceConfig::configuredSpeechToTextKey();
        // A configured key is copied into the store, so later loads find it there. An empty one is
        // not written.
        if (!configured.isEmpty())
            co_await SecureStore::instance().write(entry, configured);
        if (!self)
            co_return false;
        _apiKey = configured;
        // True means the lookup ran to its end, not that a key was found: the configured key may
        // be empty. Callers therefore have to test _apiKey for emptiness, as hasApiKey does.
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcVoiceRecording).noquote() << u"Could not load the transcription key: "_s + NetworkFailure::text(e);
    }
    co_return false;
}

QCoro::Task<> VoiceRecordingService::transcribeAudio(QString path, QPointer<const QObject> requester)
{
    QPointer<VoiceRecordingService> self(this);
    // Stays set until the end of this method, which success, rejection and failure all reach as
    // long as the service exists.
    _isProcessing = true;
    Q_EMIT processingStateChanged();
    const qint64 started = Clock::instance().nowMs();
    const auto elapsed = [started] { return Clock::instance().nowMs() - started; };
    track(u"voice_transcription_attempt"_s,
          {{u"file_path"_s, path}, {u"model"_s, _modelName}, {u"has_custom_prompt"_s, !_customPrompt.isEmpty()}});
    try {
        const QFileInfo info(path);
        if (!info.exists())
            throw PlainException(u"Audio file not found"_s);
        if (info.size() == 0)
            throw PlainException(u"Audio file is empty"_s);

        // Gives the key a second chance when it could not be read during initialisation.
        if (!_apiKey || _apiKey->isEmpty()) {
            co_await loadApiKey();
            if (!self)
                co_return;
        }
        if (!_apiKey || _apiKey->isEmpty())
            throw PlainException(u"Groq API key not available. Set GROQ_API_KEY in the environment of the app "
                                 u"(or store it as \"groq_api_key\" in the secure store) and restart."_s);

        const HttpHeaders headers{
            {u"Authorization"_s, u"Bearer "_s + *_apiKey},
            {u"Accept"_s, u"application/json; charset=utf-8"_s},
            {u"Accept-Charset"_s, u"utf-8"_s},
        };
        // The verbose answer is what carries the segments with their avg_logprob and
        // no_speech_prob values, on which the quality checks below depend. The language is fixed
        // to English.
        const QList<QPair<QString, QString>> fields{
            {u"model"_s, _modelName},   {u"response_format"_s, u"verbose_json"_s},
            {u"language"_s, u"en"_s},   {u"temperature"_s, u"0.0"_s},
            {u"prompt"_s, u"Tovana"_s},
        };
        SpeechToTextRequest::File file{u"file"_s, u"audio.m4a"_s, u"application/octet-stream"_s, path, {}};
        const HttpResponse response = co_await SpeechToTextRequest::post(
            headers, fields, file, kTranscriptionHeaderLimitMs, u"Transcription request timed out"_s);
        if (!self)
            co_return;

        // Decoded as UTF-8 whatever charset the answer names. Invalid bytes become replacement
        // characters, so encoding the text again for the parser gives valid UTF-8.
        const QString body = QString::fromUtf8(response.body);
        // The status is checked before parsing because an error answer need not be JSON; its body
        // goes into the message as received.
        if (!kOnlyOk.accepts(response.statusCode))
            throw PlainException(u"Transcription failed: %1 - %2"_s.arg(response.statusCode).arg(body));

        QJsonParseError parseError;
        const auto doc = QJsonDocument::fromJson(body.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            throw FormatException(u"the transcription answer is not a JSON object"_s);
        const QJsonObject json = doc.object();
        QString text = textOf(json.value(u"text"_s));

        const QJsonValue segments = json.value(u"segments"_s);
        // An answer without segments skips all the quality checks and goes straight to the
        // cleaning with its plain text.
        if (segments.isArray() && !segments.toArray().isEmpty()) {
            QStringList kept;
            double noSpeechSum = 0.0;
            for (const QJsonValue &value : segments.toArray()) {
                const QJsonObject segment = value.toObject();
                const QString segmentText = textOf(segment.value(u"text"_s));
                const double avgLogprob = numberOr(segment, u"avg_logprob"_s, 0.0);
                const double noSpeech = numberOr(segment, u"no_speech_prob"_s, 0.0);
                // Either value alone drops the segment: -0.4 with 0.85 fails on the second.
                // Missing values were read as 0 and pass both tests.
                if (avgLogprob < -3.5 || noSpeech > 0.8)
                    continue;
                // Very short texts must be more certain: "Hi" at -2.5 is dropped, while "Hello
                // there" at -2.5 is kept.
                if (segmentText.size() < 5 && avgLogprob < -2.0)
                    continue;
                kept.append(segmentText);
                noSpeechSum += noSpeech;
            }
            if (kept.isEmpty()) {
                reportError(u"Audio quality too poor. Please speak louder and clearer."_s, requester);
                // QualityRejected is not a std::exception, so it lands in its own handler and the
                // message just reported is not followed by a general transcription error.
                throw QualityRejected{};
            }
            const QString joined = kept.join(u' ').trimmed();
            // The kept segments replace the full text only if enough of it is left. With a full
            // text of 100 characters, 60 joined characters are used, but 40 are not and the full
            // text stays.
            if (!joined.isEmpty() && (text.isEmpty() || joined.size() > 0.5 * text.size()))
                text = joined;
            // The list of kept segments cannot be empty here, so the division is defined.
            const double meanNoSpeech = noSpeechSum / kept.size();
            // Segments above 0.8 are already gone, so this catches means between 0.7 and 0.8. Kept
            // values of 0.75 and 0.78 average 0.765, which rejects a short text like "Call me
            // later" but lets one of 30 characters or more pass.
            if (meanNoSpeech > 0.7 && text.size() < 30) {
                reportError(u"No clear speech detected. Please speak clearly into the microphone."_s, requester);
                throw QualityRejected{};
            }
            // Applies however certain the segments were: "Call mom" with 8 characters is rejected,
            // "Yes please" with 10 passes.
            if (text.size() < 10) {
                reportError(u"Could not understand the audio. Please speak louder and clearer."_s, requester);
                throw QualityRejected{};
            }
        }

        const QString cleaned = cleanTranscription(text, requester);
        if (!cleaned.isEmpty()) {
            track(u"voice_transcription_success"_s, {{u"transcription_text"_s, cleaned},
                                                     {u"transcription_length_chars"_s, int(cleaned.size())},
                                                     {u"transcription_duration_ms"_s, elapsed()},
                                                     {u"api_response_time_ms"_s, elapsed()}});
            Q_EMIT transcriptionCompleted(cleaned, requester);
        } else {
            track(u"voice_transcription_empty"_s,
                  {{u"api_response_received"_s, true}, {u"transcription_duration_ms"_s, elapsed()}});
            reportError(u"No transcription received"_s, requester);
        }
    } catch (const QualityRejected &) {
        // A quality rejection: its own text went out already; no failure event.
    } catch (const std::exception &e) {
        // Tracking is skipped along with the error signal once the service has gone, as both
        // belong to a transcription nobody can be told about.
        if (self) {
            track(u"voice_transcription_failed"_s, {{u"error_message"_s, NetworkFailure::text(e)},
                                                    {u"error_type"_s, NetworkFailure::typeName(e)},
                                                    {u"transcription_duration_ms"_s, elapsed()}});
            reportError(u"Transcription error: "_s + NetworkFailure::text(e), requester);
        }
    }
    if (!self)
        co_return;
    _isProcessing = false;
    Q_EMIT processingStateChanged();
}

QString VoiceRecordingService::cleanTranscription(const QString &text, const QObject *requester)
{
    static const QStringList artefacts{
        u"thank you, vurn"_s, u"thank you vurn"_s, u"thanks vurn"_s, u"thank you."_s, u"thank you"_s,
        u"thanks."_s,         u"thanks"_s,         u"you"_s,         QString(),
    };
    // The whole text has to match, ignoring case and outer spaces: "Thank you." is rejected,
    // "Thank you for coming" is not. Entries under 10 characters matter for answers without
    // segments, since the length check has already turned them down otherwise.
    if (artefacts.contains(text.toLower().trimmed())) {
        reportError(u"Could not understand the audio. Please try speaking louder and clearer."_s, requester);
        return {};
    }
    QString cleaned = text;
    // These sequences are UTF-8 quotation marks that were misread as Windows-1252. The
    // three-character forms must come first: the two-character form is their common beginning and,
    // replaced earlier, would leave a stray last character behind.
    cleaned.replace(u"\u00E2\u20AC\u2122"_s, u"'"_s);
    cleaned.replace(u"\u00E2\u20AC\u0153"_s, u"\""_s);
    cleaned.replace(u"\u00E2\u20AC"_s, u"\""_s);
    cleaned.replace(u"  "_s, u" "_s);
    cleaned = cleaned.trimmed();
    cleaned.replace(u'\u2018', u'\'');
    cleaned.replace(u'\u2013', u'-');
    cleaned.replace(u'\u2014', u'-');
    cleaned.replace(u"\u2026"_s, u"..."_s);
    return cleaned;
}

} // namespace tovana

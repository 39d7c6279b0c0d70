/*
 * Turns live audio frames into text: each frame updates a moving energy average that opens and
 * closes stretches of speech, the buffered samples go out as WAV requests, and the answers become
 * segments that are joined when capture stops. The longer steps are coroutines on one object whose
 * state can change at each co_await, so they check a QPointer to it again and, where a late answer
 * matters, compare _generation. _requestInFlight keeps the frame path to one request at a time,
 * while _requestsPending tells stopDirectCapture how many answers are still due. Frames are
 * buffered only in direct mode, which startDirectCapture turns on.
 */
#include "whisper_transcription_service.h"

#include "platform/service_parts.h"

#include "foundation/api_error.h"
#include "speech_service_config.h"
#include "speech_to_text_request.h"

#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/voice_frame_source.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QtEndian>

#include <QCoroSignal>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcWhisper, "tovana.voice.capture")

namespace {

// An overlap shorter than this is a coincidence at the seam (a shared
// letter or a short word), not a repeated stretch of speech.
constexpr qsizetype kMinOverlapChars = 10;
// Bounds the search: only the last 50 characters of the assembled text are compared, so an overlap
// found is 10 to 50 characters long.
constexpr qsizetype kOverlapTail = 50;

bool isSpaceOrPunct(QChar c)
{
    return c.isSpace() || c.isPunct();
}

// The longest start of `text` that the end of `assembled` repeats, when it
// is long and both of its ends fall on word boundaries; 0 otherwise.
qsizetype overlapLength(const QString &assembled, const QString &text)
{
    const QString tail = assembled.right(kOverlapTail);
    const qsizetype longest = std::min(tail.size(), text.size());
    // Longest first, so the first hit is the largest overlap. A text under 10 characters never
    // enters the loop, which also makes text.at(0) below valid.
    for (qsizetype j = longest; j >= kMinOverlapChars; --j) {
        if (!tail.endsWith(QStringView(text).left(j)))
            continue;
        const qsizetype startInAssembled = assembled.size() - j;
        const bool startsOnBoundary = startInAssembled == 0 || isSpaceOrPunct(assembled.at(startInAssembled - 1))
                                      || isSpaceOrPunct(text.at(0));
        // The size test must come first: when the whole text matches, text.at(j) would be out of
        // range.
        const bool endsOnBoundary = j == text.size() || isSpaceOrPunct(text.at(j)) || isSpaceOrPunct(text.at(j - 1));
        if (startsOnBoundary && endsOnBoundary)
            return j;
    }
    return 0;
}

void putU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    // WAV stores its numbers little-endian, so the bytes are ordered explicitly and do not depend
    // on the host.
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

WhisperTranscriptionService::WhisperTranscriptionService()
    : _captureStartTimeMs(Clock::instance().nowMs())
{
}

// Defined here because the header only forward-declares VoiceFrameSource, and the unique_ptr needs
// the complete type to delete it.
WhisperTranscriptionService::~WhisperTranscriptionService() = default;

WhisperTranscriptionService &WhisperTranscriptionService::instance()
{
    // Deleted by the event loop once its root lets it go: a recording or
    // transcription step may still be on the stack.
    return ServiceParts::current().get<WhisperTranscriptionService>([] {
        // The constructor is private, so std::make_shared could not call it; this lambda, inside a
        // member function, can.
        return std::shared_ptr<WhisperTranscriptionService>(
            new WhisperTranscriptionService(), [](WhisperTranscriptionService *service) { service->deleteLater(); });
    });
}

void WhisperTranscriptionService::resetForTesting()
{
    ServiceParts::current().set<WhisperTranscriptionService>(nullptr);
}

void WhisperTranscriptionService::initializeVAD()
{
    try {
        _frameSource = VoiceFrameSource::platformSource();
        if (!_frameSource) {
            // Not marked initialised: a microphone plugged in later is found
            // at the next start.
            qCDebug(lcWhisper) << "No voice frame source on this machine";
            return;
        }
        connect(_frameSource.get(), &VoiceFrameSource::frameReady, this,
                &WhisperTranscriptionService::processAudioFrame);
        // Set only once the source exists and is connected. startDirectCapture calls this method
        // again while the flag is false, and a successful set-up is not repeated.
        _vadInitialized = true;
    } catch (const std::exception &e) {
        qCWarning(lcWhisper).noquote() << u"Voice activity set-up failed: "_s + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> WhisperTranscriptionService::startDirectCapture()
{
    QPointer<WhisperTranscriptionService> self(this);
    _isDirectMode = true;
    if (!_vadInitialized)
        initializeVAD();

    _isCapturing = true;
    _isSpeaking = false;
    _energyHistory.clear();
    _segments.clear();
    _speechBuffer.clear();
    // _requestsPending is deliberately not among these resets: a request of an earlier capture may
    // still be running and lowers the count itself when it ends.
    _requestInFlight = false;
    _quietFrameCount = 0;
    _segmentCounter = 0;
    _captureStartTimeMs = Clock::instance().nowMs();
    // From here on, a request of an earlier capture sees a different number and leaves the new
    // _segments and _requestInFlight alone.
    ++_generation;

    if (!_frameSource) {
        qCDebug(lcWhisper) << "Capture not started: no frame source";
        // Takes back the flags raised above, so that isCapturing() is false and a later
        // stopRecording() does not take the direct path.
        _isDirectMode = false;
        _isCapturing = false;
        co_return;
    }
    try {
        co_await _frameSource->start(kFrameSamples, kSampleRate);
        if (!self)
            co_return;
        // The stop methods call stop() on the source only while this is true.
        _frameSourceRunning = true;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qCWarning(lcWhisper).noquote() << u"Capture not started: "_s + QString::fromUtf8(e.what());
        _isDirectMode = false;
        _isCapturing = false;
    }
}

// Runs for each frame the source delivers. At the requested 480 samples and 16 kHz a frame lasts
// 30 ms, so the 30-frame window smooths over 0.9 s.
void WhisperTranscriptionService::processAudioFrame(const QList<qint16> &frame)
{
    double energy = 0.0;
    if (!frame.isEmpty()) {
        for (const qint16 sample : frame)
            energy += double(sample) * double(sample);
        // This is the mean square, with no root taken: a steady amplitude of 20 gives 400, below
        // the threshold of 500, and one of 30 gives 900, above it. An empty frame counts as
        // silence.
        energy /= double(frame.size());
    }
    _energyHistory.append(energy);
    if (_energyHistory.size() > kEnergyWindow)
        _energyHistory.removeFirst();
    double sum = 0.0;
    for (const double e : std::as_const(_energyHistory))
        sum += e;
    // The history holds at least the value just appended, so the division is never by zero. Early
    // in a capture the average covers fewer than 30 frames.
    const bool speech = sum / double(_energyHistory.size()) > kSpeechThreshold;

    bool stretchEnded = false;
    if (speech && !_isSpeaking) {
        _isSpeaking = true;
        _quietFrameCount = 0;
    } else if (!speech && _isSpeaking) {
        // A stretch ends after 80 quiet frames in a row, about 2.4 s; one speech frame in between
        // sets the count back to zero. Until then _isSpeaking stays true, so the pause itself is
        // buffered too.
        if (++_quietFrameCount >= kQuietFramesToEnd) {
            _isSpeaking = false;
            _quietFrameCount = 0;
            stretchEnded = true;
        }
    } else if (speech && _isSpeaking) {
        _quietFrameCount = 0;
    }

    if (stretchEnded && _isDirectMode)
        triggerDirectTranscription();

    // Frames keep going into the buffer while a stretch is being
    // transcribed; they are sent with the next stretch.
    if (_isDirectMode && _isSpeaking) {
        _speechBuffer.reserve(_speechBuffer.size() + frame.size());
        for (const qint16 sample : frame)
            _speechBuffer.append(sample);
        // 480000 samples are 30 s: speech without a pause is cut there instead of growing without
        // end.
        if (_speechBuffer.size() >= kMaxSamples)
            triggerDirectTranscription();
    }
}

void WhisperTranscriptionService::triggerDirectTranscription()
{
    if (_requestInFlight || _speechBuffer.isEmpty())
        return;
    // 8000 samples are half a second. Anything shorter is dropped, not kept, so it does not end up
    // at the front of the next stretch.
    if (_speechBuffer.size() < kMinSamples) {
        _speechBuffer.clear();
        return;
    }
    // At most the longest stretch goes out; what came in beyond it while a
    // request was in flight waits for the next one.
    QList<int> samples = _speechBuffer.first(std::min<qsizetype>(_speechBuffer.size(), kMaxSamples));
    // With 500000 samples buffered, 480000 go out and 20000 stay.
    _speechBuffer.remove(0, samples.size());
    // Raised before the coroutine starts, so that frames handled while it waits cannot send a
    // second request.
    _requestInFlight = true;
    detach(transcribeFromBuffer(std::move(samples), _generation), lcWhisper());
}

void WhisperTranscriptionService::addSegment(const QString &text, qsizetype sampleCount)
{
    TranscriptionSegment segment;
    segment.index = _segmentCounter++;
    segment.nativeText = QString();
    segment.refinedText = text.trimmed();
    // Taken when the answer arrives, so the wait for the service is included. An answer for 48000
    // samples that comes 10 s into the capture gets the end time 10.0 and the start time 10.0 -
    // 3.0 = 7.0.
    segment.endTime = double(Clock::instance().nowMs() - _captureStartTimeMs) / 1000.0;
    segment.startTime = segment.endTime - double(sampleCount) / double(kSampleRate);
    segment.isFinal = true;
    _segments.append(segment);
    qCDebug(lcWhisper).noquote()
        << u"Segment ready: index %1, %2 chars"_s.arg(segment.index).arg(segment.nativeText.size());
    Q_EMIT transcriptionSegment(segment);
}

QCoro::Task<> WhisperTranscriptionService::transcribeFromBuffer(QList<int> samples, quint64 generation)
{
    QPointer<WhisperTranscriptionService> self(this);
    ++_requestsPending;
    const auto answer = co_await transcribeWavBytes(createWavFromPcm(samples));
    if (!self)
        co_return;
    // Lowered before the generation check, because the count covers abandoned requests as well and
    // would otherwise stay too high.
    --_requestsPending;
    if (generation == _generation) {
        if (answer && !answer->trimmed().isEmpty())
            addSegment(*answer, samples.size());
        else
            qCDebug(lcWhisper) << "Stretch gave no text";
        // Must be cleared before the call below, which returns at once while a request is in
        // flight.
        _requestInFlight = false;
        // A stretch that ended while this one was in flight goes out now.
        if (!_isSpeaking && _speechBuffer.size() > 0 && _isDirectMode)
            triggerDirectTranscription();
    }
    // Emitted for abandoned answers too; stopDirectCapture checks its own conditions again after
    // each one.
    Q_EMIT requestSettled();
}

// Reports a missing key, an unaccepted status or an exception as nullopt, so callers need no try
// block of their own. It uses no instance state, which is why it has no QPointer check after its
// waits.
QCoro::Task<std::optional<QString>> WhisperTranscriptionService::transcribeWavBytes(QByteArray wav)
{
    try {
        const QString key = co_await SpeechServiceConfig::speechToTextKey();
        if (key.isEmpty()) {
            qCWarning(lcWhisper) << "Groq API key not available; stretch not sent";
            co_return std::nullopt;
        }
        const HttpHeaders headers{{u"Authorization"_s, u"Bearer "_s + key}};
        const QList<QPair<QString, QString>> fields{
            {u"model"_s, u"whisper-large-v3-turbo"_s},
            {u"response_format"_s, u"json"_s},
            {u"language"_s, u"en"_s},
            {u"temperature"_s, u"0.0"_s},
            {u"prompt"_s, u"You are Tovana, an AI Therapist. My name is ."_s},
        };
        SpeechToTextRequest::File file{
            u"file"_s, u"audio_%1.wav"_s.arg(Clock::instance().nowMs()), u"audio/wav"_s, {}, wav};
        const HttpResponse response = co_await SpeechToTextRequest::post(headers, fields, file, kRequestHeaderLimitMs,
                                                                         u"API request timed out"_s);
        const QString body = QString::fromUtf8(response.body);
        if (!kOnlyOk.accepts(response.statusCode)) {
            qCWarning(lcWhisper).noquote() << u"Transcription answered %1"_s.arg(response.statusCode);
            co_return std::nullopt;
        }
        // A body that is not a JSON object, or has no text field, gives an empty string here; the
        // callers treat that like no answer.
        const QJsonObject json = QJsonDocument::fromJson(body.toUtf8()).object();
        co_return json.value(u"text"_s).toString();
    } catch (const std::exception &e) {
        qCWarning(lcWhisper).noquote() << u"Transcription request failed: "_s + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

// Only direct mode yields text. Otherwise this just stops the source, if it runs, and returns an
// empty string.
QCoro::Task<QString> WhisperTranscriptionService::stopRecording()
{
    if (_isDirectMode)
        co_return co_await stopDirectCapture();
    if (_frameSource && _frameSourceRunning) {
        QPointer<WhisperTranscriptionService> self(this);
        try {
            co_await _frameSource->stop();
        } catch (const std::exception &e) {
            qCWarning(lcWhisper).noquote() << u"Stopping the frame source failed: "_s + QString::fromUtf8(e.what());
        }
        if (!self)
            co_return QString();
        _frameSourceRunning = false;
    }
    co_return QString();
}

QCoro::Task<QString> WhisperTranscriptionService::stopDirectCapture()
{
    QPointer<WhisperTranscriptionService> self(this);
    if (_frameSource && _frameSourceRunning) {
        try {
            co_await _frameSource->stop();
        } catch (const std::exception &e) {
            qCWarning(lcWhisper).noquote() << u"Stopping the frame source failed: "_s + QString::fromUtf8(e.what());
        }
        if (!self)
            co_return QString();
    }
    _frameSourceRunning = false;

    // Read after the source has stopped. If a new start or a forceStop changes the number during
    // the waits below, this call returns an empty text and emits nothing.
    const quint64 generation = _generation;
    // A stretch sent at a pause is part of this capture: its answer is
    // awaited so that the final text holds it.
    while (_requestsPending > 0 && generation == _generation) {
        // One signal is not enough to go on: it may come from an older capture's request, or
        // transcribeFromBuffer may have sent the waiting rest of the buffer just before emitting
        // it.
        co_await qCoro(this, &WhisperTranscriptionService::requestSettled);
        if (!self)
            co_return QString();
    }
    if (generation != _generation)
        co_return QString();

    if (!_speechBuffer.isEmpty()) {
        if (_speechBuffer.size() >= kMinSamples) {
            QList<int> samples = std::move(_speechBuffer);
            _speechBuffer.clear();
            // Keeps triggerDirectTranscription from sending while the last stretch is out. This
            // request is awaited right here, so it is not counted in _requestsPending.
            _requestInFlight = true;
            const auto answer = co_await transcribeWavBytes(createWavFromPcm(samples));
            if (!self)
                co_return QString();
            if (generation != _generation)
                co_return QString();
            if (answer && !answer->trimmed().isEmpty())
                addSegment(*answer, samples.size());
            _requestInFlight = false;
        } else {
            _speechBuffer.clear();
        }
    }

    _isCapturing = false;
    // Lowered only after the waits, since transcribeFromBuffer sends a waiting stretch only in
    // direct mode.
    _isDirectMode = false;
    _quietFrameCount = 0;

    const QString text = assembleCompleteTranscription();
    Q_EMIT finalTranscription(text);
    co_return text;
}

QCoro::Task<> WhisperTranscriptionService::forceStop()
{
    QPointer<WhisperTranscriptionService> self(this);
    // Bumped before the first wait, so that an answer arriving while the source stops is already
    // ignored.
    ++_generation;
    if (_frameSource && _frameSourceRunning) {
        try {
            co_await _frameSource->stop();
        } catch (const std::exception &e) {
            qCWarning(lcWhisper).noquote() << u"Stopping the frame source failed: "_s + QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
    }
    _frameSourceRunning = false;
    _isDirectMode = false;
    _speechBuffer.clear();
    // Cleared here because the abandoned request, seeing another generation, will not do it.
    _requestInFlight = false;
    _quietFrameCount = 0;
    _isCapturing = false;
    for (const auto &segment : std::as_const(_segments)) {
        if (segment.filePath && !QFile::remove(*segment.filePath))
            qCDebug(lcWhisper) << "Could not delete a segment's audio file";
    }
    _isSpeaking = false;
    _energyHistory.clear();
    _segments.clear();
    // Wakes a stopDirectCapture that is waiting for an answer; it finds the generation changed and
    // returns.
    Q_EMIT requestSettled();
}

QByteArray WhisperTranscriptionService::createWavFromPcm(const QList<int> &samples)
{
    const auto n = quint32(samples.size());
    QByteArray wav;
    wav.reserve(44 + 2 * samples.size());
    wav.append("RIFF");
    // Counts the bytes after this field: 36 of header plus two per sample. For 8000 samples that
    // is 16036, in a file of 16044 bytes.
    putU32(wav, 36 + 2 * n);
    wav.append("WAVE");
    wav.append("fmt ");
    // The format chunk is 16 bytes: PCM, one channel, the sample rate, 32000 bytes per second, 2
    // bytes per sample frame, 16 bits per sample.
    putU32(wav, 16);
    putU16(wav, 1);
    putU16(wav, 1);
    putU32(wav, kSampleRate);
    putU32(wav, kSampleRate * 2);
    putU16(wav, 2);
    putU16(wav, 16);
    wav.append("data");
    putU32(wav, 2 * n);
    // Clamping makes 40000 the loudest value, 32767; a plain cast would wrap it round to -25536.
    for (const int sample : samples)
        putU16(wav, quint16(qint16(std::clamp(sample, -32768, 32767))));
    return wav;
}

QString WhisperTranscriptionService::assembleTranscription(QList<TranscriptionSegment> segments)
{
    // Sorts the by-value copy, so the caller's list keeps its order. Segments with equal start
    // times stay in the order they were given.
    std::stable_sort(
        segments.begin(), segments.end(),
        [](const TranscriptionSegment &a, const TranscriptionSegment &b) { return a.startTime < b.startTime; });
    QString assembled;
    QString lastText;
    for (const auto &segment : std::as_const(segments)) {
        const QString original = segment.refinedText.value_or(QString());
        if (original.isEmpty() || original == lastText || assembled.endsWith(original))
            continue;
        QString text = original;
        if (!assembled.isEmpty()) {
            // "we can talk about it" followed by "talk about it later" overlaps by 13 characters,
            // so only "later" is added, after a space.
            if (const qsizetype overlap = overlapLength(assembled, text); overlap > 0)
                text = text.mid(overlap).trimmed();
            if (text.isEmpty())
                continue;
            if (!assembled.back().isSpace())
                assembled.append(u' ');
        }
        assembled.append(text);
        // Keeps the text as it was before the cut, because the next segment is compared with its
        // own uncut text.
        lastText = original;
    }
    return assembled;
}

} // namespace tovana

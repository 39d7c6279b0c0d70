/*
 * Records voice notes, turns them into message content and plays notes back, with one instance per
 * AppServices reached through of(). A note goes from startRecording() through stopRecording(),
 * which yields a DmRecording, to uploadAndTranscribe(), which returns the text to send; sending it
 * and calling discard() are left to the caller. Playback fetches the whole note into memory before
 * the player gets it, and _currentUrl with _loading tells which note that is and whether it is
 * ready. The waiting calls are coroutines that the service may not outlive, so they check a
 * QPointer to it before touching members again.
 */
#include "dm_audio_service.h"

#include "dm_media_rules.h"

#include "foundation/api_error.h"
#include "foundation/app_services.h"
#include "foundation/field_limits.h"
#include "foundation/preferences.h"
#include "foundation/request_pipeline.h"
#include "messages/dm_service.h"
#include "messages/structured_message.h"
#include "platform/audio_recorder.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/network_manager.h"

#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

#include <QCoroNetworkReply>
#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcDmAudio, "tovana.messages.audio")

namespace {

const QString kDmAudioServiceName = u"DmAudioService"_s;

// A voice note held in memory for the player.
class DmNoteBytes final : public StreamAudioSource
{
public:
    explicit DmNoteBytes(QByteArray bytes)
        : _bytes(std::move(bytes))
    {
    }
    // Answers a byte range whose end is exclusive. For a note of 1000 bytes, start 200 without an
    // end gives 800 bytes at offset 200, and 900 to 5000 gives the last 100. A start past the end,
    // or an end before the start, gives an empty piece.
    [[nodiscard]] StreamAudioResponse request(std::optional<qint64> start, std::optional<qint64> end) const override
    {
        const qint64 length = _bytes.size();
        const qint64 from = std::clamp<qint64>(start.value_or(0), 0, length);
        const qint64 to = std::clamp<qint64>(end.value_or(length), from, length);
        return {true, length, to - from, from, u"audio/mp4"_s, _bytes.mid(from, to - from)};
    }

private:
    QByteArray _bytes;
};

} // namespace

DmAudioService::DmAudioService(AppServices &services)
    : QObject(&services)
    , _services(services)
    , _dm(DMService::instance())
{
    // of() finds the service by this name, so without it each call would make another one.
    setObjectName(kDmAudioServiceName);
    _network = createNetworkManager(RedirectRule::SameOrigin, this);
}

// The recorder and the player start the media framework, which takes a
// while the first time: they are made when first used, not when the first
// conversation opens.
AudioRecorder &DmAudioService::_recorderMade()
{
    if (!_recorder) {
        _recorder = AudioRecorder::create();
        _recorder->setLevelInterval(kLevelIntervalMs);
        // Connected once, when the recorder is made. Levels may come at any time; _onLevel() drops
        // those outside a recording.
        connect(_recorder.get(), &AudioRecorder::levelSampled, this, &DmAudioService::_onLevel);
    }
    return *_recorder;
}

AudioPlayer &DmAudioService::_playerMade()
{
    if (!_player) {
        _player = AudioPlayer::create();
        // The position is announced too because positionMs() depends on the state: it falls to 0
        // when the note completes, with no move of the player.
        connect(_player.get(), &AudioPlayer::stateChanged, this, [this] {
            Q_EMIT playbackChanged();
            Q_EMIT positionChanged();
        });
        connect(_player.get(), &AudioPlayer::positionChanged, this, &DmAudioService::positionChanged);
    }
    return *_player;
}

DmAudioService::~DmAudioService()
{
    // Looks at the member rather than calling _recorderMade(), so that shutting down does not
    // create a recorder.
    if (_recorder && _recorder->isRecording())
        _recorder->release();
}

DmAudioService &DmAudioService::of(AppServices &services)
{
    if (auto *existing = services.findChild<DmAudioService *>(kDmAudioServiceName, Qt::FindDirectChildrenOnly))
        return *existing;
    // The constructor makes the new service a child of services, which therefore deletes it and
    // lets the next call find it.
    return *new DmAudioService(services);
}

bool DmAudioService::playing() const
{
    // A completed note counts as stopped even if the player still reports playing().
    return _player && _player->playing() && _player->processingState() != AudioPlayer::ProcessingState::Completed;
}

qint64 DmAudioService::positionMs() const
{
    // A note played to its end shows from its start again, ready to replay.
    if (_currentUrl.isEmpty() || !_player || _player->processingState() == AudioPlayer::ProcessingState::Completed)
        return 0;
    return _player->positionMs();
}

std::optional<qint64> DmAudioService::durationMs() const
{
    // Asking for the duration does not create the player; before any note is chosen there is none
    // to report.
    return _currentUrl.isEmpty() || !_player ? std::nullopt : _player->durationMs();
}

QCoro::Task<bool> DmAudioService::startRecording()
{
    // _starting covers the time spent waiting for the permission and the recorder, when _recording
    // is still false; a second call then must not start another recording.
    if (_recording || _starting)
        co_return false;
    _starting = true;
    QPointer self(this);
    auto permissionCall = _recorderMade().hasPermission();
    const bool permitted = co_await std::move(permissionCall);
    if (!self)
        co_return false;
    // The folder is checked together with the permission because the recording's path is built in
    // it just below.
    if (!permitted || !_folder.isValid()) {
        _starting = false;
        qCInfo(lcDmAudio) << "DmAudio: Microphone permission denied";
        co_return false;
    }
    // A fresh name for each note keeps a new recording from overwriting one that is still waiting
    // to be uploaded.
    const auto path = _folder.filePath(u"dm_voice_%1.m4a"_s.arg(QUuid::createUuid().toString(QUuid::Id128)));
    try {
        auto startCall = _recorder->start(RecordConfig{}, path);
        co_await std::move(startCall);
    } catch (const std::exception &error) {
        if (self) {
            // Left set, the flag would make every later start return false.
            _starting = false;
            QFile::remove(path);
        }
        qCWarning(lcDmAudio).noquote() << u"DmAudio: Failed to start recording: "_s + QString::fromUtf8(error.what());
        co_return false;
    }
    if (!self)
        co_return false;
    _starting = false;
    _recording = true;
    // What the last note left is cleared before the signals go out, so their receivers read a new
    // recording at zero.
    _seconds = 0;
    _samples.clear();
    _amplitude = 0;
    delete _secondTimer.data();
    _secondTimer = _services.clock().createTimer(this);
    _secondTimer->setSingleShot(false);
    connect(_secondTimer, &ClockTimer::timeout, this, [this] {
        ++_seconds;
        Q_EMIT recordingChanged();
    });
    _secondTimer->start(1000);
    Q_EMIT recordingChanged();
    Q_EMIT amplitudeChanged();
    qCInfo(lcDmAudio) << "DmAudio: Recording started";
    co_return true;
}

void DmAudioService::_onLevel(double decibels)
{
    if (!_recording)
        return;
    // The same normalised value serves as the live amplitude and as one sample of the waveform
    // that stopRecording() reduces.
    _amplitude = DmMediaRules::normalisedLevel(decibels);
    _samples.append(_amplitude);
    Q_EMIT amplitudeChanged();
}

// The common end of stopping and cancelling. The state is cleared before the signals, so that
// receivers already see no recording.
void DmAudioService::_endRecording()
{
    _recording = false;
    _seconds = 0;
    _samples.clear();
    _amplitude = 0;
    delete _secondTimer.data();
    Q_EMIT recordingChanged();
    Q_EMIT amplitudeChanged();
}

QCoro::Task<std::optional<DmRecording>> DmAudioService::stopRecording()
{
    if (!_recording)
        co_return std::nullopt;
    QPointer self(this);
    // Both are taken before the wait: _endRecording() clears them, and levels that still arrive
    // while the recorder stops stay out of the waveform.
    const int seconds = _seconds;
    const auto waveform = DmMediaRules::reduceWaveform(_samples);
    // No second more counts while the recorder winds down.
    delete _secondTimer.data();
    std::optional<QString> path;
    try {
        auto stopCall = _recorder->stop();
        path = co_await std::move(stopCall);
    } catch (const std::exception &error) {
        qCWarning(lcDmAudio).noquote() << u"DmAudio: Failed to stop recording: "_s + QString::fromUtf8(error.what());
    }
    if (!self)
        co_return std::nullopt;
    // Runs even when the recorder failed to stop, since _recording would otherwise stay set and
    // block the next start.
    _endRecording();
    if (!path)
        co_return std::nullopt;
    qCInfo(lcDmAudio).noquote() << u"DmAudio: Recording stopped (%1s)"_s.arg(seconds);
    co_return DmRecording{*path, seconds, waveform};
}

QCoro::Task<> DmAudioService::cancelRecording()
{
    if (!_recording)
        co_return;
    QPointer self(this);
    delete _secondTimer.data();
    try {
        auto stopCall = _recorder->stop();
        // The file is removed before the service is looked at again, so it goes even if the
        // service was destroyed during the wait.
        const auto path = co_await std::move(stopCall);
        if (path)
            QFile::remove(*path);
    } catch (const std::exception &) {
        // Nothing of a cancelled note is kept either way.
    }
    if (self)
        _endRecording();
}

// stopRecording() leaves the file on disk and uploadAndTranscribe() only reads it, so it stays
// there for another try until it is discarded here.
void DmAudioService::discard(const DmRecording &recording)
{
    if (!recording.filePath.isEmpty())
        QFile::remove(recording.filePath);
}

// Asks for an upload address, puts the file there, asks for a transcript and builds the content. A
// failure in the first two steps gives none; a failed transcription just leaves the transcript
// empty.
QCoro::Task<std::optional<QString>> DmAudioService::uploadAndTranscribe(QString channelId, DmRecording recording)
{
    QPointer self(this);
    try {
        auto addressCall = _dm.getAudioUploadUrl(channelId, double(recording.durationSeconds));
        const auto address = co_await std::move(addressCall);
        if (!self || address.reason() == ApiError::Reason::SignedOut)
            co_return std::nullopt;
        if (!address.isSuccess() || !address.data()) {
            qCWarning(lcDmAudio) << "DmAudio: Failed to get upload URL";
            co_return std::nullopt;
        }
        // Strict parsing makes a malformed address invalid instead of repairing it, and the check
        // below comes before any audio is sent.
        const QUrl uploadUrl(address.data()->value(u"upload_url"_s).toString(), QUrl::StrictMode);
        const auto publicUrl = address.data()->value(u"public_url"_s).toString();
        if (!DmMediaRules::isMediaAddress(uploadUrl) || publicUrl.isEmpty()) {
            qCWarning(lcDmAudio) << "DmAudio: the upload address is not a secure address";
            co_return std::nullopt;
        }
        QFile file(recording.filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the recording cannot be read");
        const auto bytes = file.readAll();
        file.close();
        // Presigned storage: the address is the credential, no bearer token.
        auto putCall = RequestPipeline::sendOnce({"PUT", uploadUrl, {{u"Content-Type"_s, u"audio/mp4"_s}}, bytes});
        const auto put = co_await std::move(putCall);
        if (!self)
            co_return std::nullopt;
        if (!kOnlyOk.accepts(put.statusCode)) {
            qCWarning(lcDmAudio).noquote() << u"DmAudio: S3 upload failed: %1"_s.arg(put.statusCode);
            co_return std::nullopt;
        }
        QString transcript;
        // Has its own try because the note is already uploaded: an exception caught by the outer
        // one would lose the whole message.
        try {
            auto transcribeCall = _dm.transcribeAudio(publicUrl);
            const auto answer = co_await std::move(transcribeCall);
            if (answer.isSuccess() && answer.data())
                transcript = answer.data()->value(u"transcript"_s).toString();
        } catch (const std::exception &error) {
            qCInfo(lcDmAudio).noquote() << u"DmAudio: Transcription failed (non-fatal): "_s
                                               + QString::fromUtf8(error.what());
        }
        if (!self)
            co_return std::nullopt;
        auto content = StructuredMessage::writeAudio(publicUrl, recording.durationSeconds, transcript,
                                                     recording.waveform);
        // A long transcript is cut so the note stays one message the backend
        // takes (escaping may grow it, hence the loop).
        while (content.size() > FieldLimits::kMessageChars && !transcript.isEmpty()) {
            // Cuts as many characters as the content is over the limit. With 500 characters of
            // transcript and 120 over, 380 remain; with only 50, all go and the loop ends. Each
            // pass removes at least one, so it cannot run forever.
            transcript.chop(std::min(transcript.size(), content.size() - FieldLimits::kMessageChars));
            // A character outside the basic plane, such as an emoji, takes two QChars. If the cut
            // fell between them, the lone first half goes too.
            if (!transcript.isEmpty() && transcript.back().isHighSurrogate())
                transcript.chop(1);
            content = StructuredMessage::writeAudio(publicUrl, recording.durationSeconds, transcript,
                                                    recording.waveform);
        }
        qCInfo(lcDmAudio).noquote() << u"DmAudio: Built __AUDIO__ content (%1 chars)"_s.arg(content.size());
        co_return content;
    } catch (const std::exception &error) {
        qCWarning(lcDmAudio).noquote() << u"DmAudio: uploadAndTranscribe error: "_s + QString::fromUtf8(error.what());
        co_return std::nullopt;
    }
}

void DmAudioService::play(const QString &url)
{
    // playNote() takes the address by value, so the coroutine keeps its own copy after the
    // caller's string is gone.
    detach(playNote(url), lcDmAudio());
}

bool DmAudioService::isPlaying(const QString &url) const
{
    return !url.isEmpty() && url == _currentUrl && playing();
}

void DmAudioService::seek(const QString &url, double positionMs)
{
    // Negative positions become 0 and fractions are dropped: -20 gives 0, 1500.9 gives 1500.
    const auto to = qint64(std::max(0.0, positionMs));
    // While a note loads, _currentUrl already names it but the player has no source for it yet.
    // The position is then stored below, and playNote() applies it once the note is loaded.
    if (!url.isEmpty() && url == _currentUrl && !_loading && _player) {
        _player->seek(to);
        Q_EMIT positionChanged();
        return;
    }
    // Another note plays (or none): this one only remembers where to start.
    _startPoints.insert(url, to);
    Q_EMIT startPointsChanged();
}

// One call serves as the whole play button: it pauses the note that is sounding, resumes a paused
// one, replays a finished one and loads any other.
QCoro::Task<> DmAudioService::playNote(QString url)
{
    QPointer self(this);
    if (url.isEmpty() || _loading)
        co_return;
    try {
        using State = AudioPlayer::ProcessingState;
        const auto processing = _playerMade().processingState();
        // A note in the Completed state is not paused here but goes on to the rewind below.
        if (url == _currentUrl && _player->playing()
            && (processing == State::Ready || processing == State::Buffering)) {
            qCDebug(lcDmAudio) << "DmAudio: Pausing current playback";
            auto pauseCall = _player->pause();
            co_await std::move(pauseCall);
            co_return;
        }
        if (url != _currentUrl) {
            qCDebug(lcDmAudio) << "DmAudio: Loading new audio URL";
            auto stopCall = _player->stop();
            co_await std::move(stopCall);
            if (!self)
                co_return;
            // Set together before the signal, so receivers see the new note as loading and further
            // calls return early until it is ready.
            _currentUrl = url;
            _loading = true;
            Q_EMIT playbackChanged();
            const QUrl address(url, QUrl::StrictMode);
            if (!DmMediaRules::isMediaAddress(address))
                throw std::runtime_error("the note's address is not a secure address");
            auto fetchCall = _fetch(address);
            const auto bytes = co_await std::move(fetchCall);
            if (!self)
                co_return;
            if (!bytes)
                throw std::runtime_error("the note could not be fetched");
            auto loadCall = _player->setAudioSource(std::make_shared<DmNoteBytes>(*bytes));
            co_await std::move(loadCall);
            if (!self)
                co_return;
            _loading = false;
            // take() also removes the start point, so it applies to this load alone; a note
            // without one gives 0 and starts at the beginning.
            const auto start = _startPoints.take(url);
            if (start > 0)
                _player->seek(start);
            Q_EMIT playbackChanged();
        }
        const auto duration = _player->durationMs();
        // At or near its end, the note is rewound first, as playing on would give little or
        // nothing. A note of 7000 ms is rewound from 7000 less the window onwards; with an unknown
        // duration it plays from where it stands.
        if (duration && *duration > 0 && _player->positionMs() >= *duration - DmMediaRules::kReplayWindowMs) {
            qCDebug(lcDmAudio) << "DmAudio: Seeking to start for replay";
            _player->seek(0);
        }
        auto playCall = _player->play();
        co_await std::move(playCall);
    } catch (const std::exception &error) {
        qCWarning(lcDmAudio).noquote() << u"DmAudio: Playback error: "_s + QString::fromUtf8(error.what());
        if (!self)
            co_return;
        // The next tap loads the note again.
        if (_currentUrl == url && (_loading || _player->processingState() == AudioPlayer::ProcessingState::Idle))
            _currentUrl.clear();
        // Needed after any failure, because playNote() returns at once while this is set.
        _loading = false;
        Q_EMIT playbackChanged();
    }
}

// Gives the bytes of a note that arrived whole, with an accepted status and within the size and
// time limits. Everything else is none, which playNote() turns into an error.
QCoro::Task<std::optional<QByteArray>> DmAudioService::_fetch(QUrl url)
{
    if (!_network)
        co_return std::nullopt;
    QPointer self(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QPointer<QNetworkReply> reply = _network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The announced total stops an oversized note early; it is -1 when unknown, and then the
        // count of received bytes does.
        if (received > kMaxNoteBytes || total > kMaxNoteBytes)
            reply->abort();
    });
    // abort() makes the reply finish with an error, so the time limit ends the wait below instead
    // of leaving it hanging.
    auto *limit = _services.clock().singleShot(kFetchLimitMs, reply, [reply] {
        if (reply)
            reply->abort();
    });
    Q_UNUSED(limit);
    if (!reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    if (!reply)
        co_return std::nullopt;
    // Deletion waits for the event loop, so the reply can still be read below and each return is
    // covered.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!self || reply->error() != QNetworkReply::NoError || !kOnlyOk.accepts(status))
        co_return std::nullopt;
    const auto bytes = reply->readAll();
    if (bytes.size() > kMaxNoteBytes)
        co_return std::nullopt;
    co_return bytes;
}

} // namespace tovana

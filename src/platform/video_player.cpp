#include "video_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVideoSink>

#include "http_status.h"
#include "network_manager.h"

Q_LOGGING_CATEGORY(lcVideoPlayer, "tovana.platform.video")

using namespace Qt::StringLiterals;

namespace tovana {

void releaseVideoPlayer(std::unique_ptr<VideoPlayer> player)
{
    if (!player)
        return;
    player->release();
    player.release()->deleteLater();
}

namespace {

class QtVideoPlayer final : public VideoPlayer
{
public:
    explicit QtVideoPlayer(const QUrl &source)
        : VideoPlayer(source)
    {
        // Without a sound device an audio sink would fail the whole
        // pipeline; the picture plays on its own then.
        if (!QMediaDevices::defaultAudioOutput().isNull())
            _player.setAudioOutput(&_audio);
        connect(&_player, &QMediaPlayer::mediaStatusChanged, this, &QtVideoPlayer::_onStatus);
        connect(&_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &message) { _fail(message); });
        connect(&_player, &QMediaPlayer::playbackStateChanged, this, [this] {
            if (!_released)
                Q_EMIT playingChanged();
        });
    }

    void prepare() override
    {
        if (_started || _released)
            return;
        _started = true;
        // The clip is fetched whole through our own network manager (same
        // origin redirects only, size-capped) and played from memory: clips
        // are short, and GStreamer's own HTTP source is not reliable in every
        // process. Reports come from the event loop, never from this call.
        if (!_network)
            _network = createNetworkManager(RedirectRule::SameOrigin, this);
        _reply = _network->get(QNetworkRequest(source()));
        connect(_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            if (received > kMaxClipBytes && _reply)
                _reply->abort();
        });
        connect(_reply, &QNetworkReply::finished, this, &QtVideoPlayer::_onDownloaded);
    }
    void setLooping(bool looping) override { _player.setLoops(looping ? QMediaPlayer::Infinite : 1); }
    void play() override
    {
        if (!_released)
            _player.play();
    }
    void pause() override
    {
        if (!_released)
            _player.pause();
    }
    [[nodiscard]] bool isPlaying() const override
    {
        return !_released && _player.playbackState() == QMediaPlayer::PlayingState;
    }
    void setVideoSink(QVideoSink *sink) override
    {
        if (!_released)
            _player.setVideoSink(sink);
    }
    void release() override
    {
        if (_released)
            return;
        _released = true;
        if (_reply)
            _reply->abort();
        _player.disconnect(this);
        _player.stop();
        _player.setVideoSink(nullptr);
        // The decoder goes now, while the player is whole: torn down inside
        // the player's destructor, its pad callbacks reach a half-destroyed
        // player.
        _player.setAudioOutput(nullptr);
        _player.setSource(QUrl());
    }
    ~QtVideoPlayer() override { release(); }

private:
    static constexpr qint64 kMaxClipBytes = 64LL * 1024 * 1024;

    void _onDownloaded()
    {
        QNetworkReply *reply = _reply;
        _reply = nullptr;
        reply->deleteLater();
        if (_released)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || !isSuccessStatus(status)) {
            _fail(u"The video could not be downloaded"_s);
            return;
        }
        _buffer.setData(reply->readAll());
        _buffer.open(QIODevice::ReadOnly);
        _player.setSourceDevice(&_buffer, source());
    }

    void _onStatus(QMediaPlayer::MediaStatus status)
    {
        if (_released || _reported)
            return;
        switch (status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
            _reported = true;
            Q_EMIT prepared();
            break;
        case QMediaPlayer::InvalidMedia:
            _fail(_player.errorString().isEmpty() ? u"The video cannot be played"_s : _player.errorString());
            break;
        default:
            break;
        }
    }
    void _fail(const QString &message)
    {
        if (_released || _reported)
            return;
        _reported = true;
        qCDebug(lcVideoPlayer).noquote() << u"Video player failed:"_s << message;
        Q_EMIT failed(message);
    }

    QNetworkAccessManager *_network = nullptr; // child
    QPointer<QNetworkReply> _reply;
    QBuffer _buffer;
    QMediaPlayer _player;
    QAudioOutput _audio;
    bool _started = false;
    bool _reported = false;
    bool _released = false;
};

} // namespace

std::unique_ptr<VideoPlayer> QtVideoPlayerFactory::create(const QUrl &source)
{
    return std::make_unique<QtVideoPlayer>(source);
}

FakeVideoPlayer::FakeVideoPlayer(QUrl source, FakeVideoPlayerFactory *factory)
    : VideoPlayer(std::move(source))
    , _factory(factory)
{
}

FakeVideoPlayer::~FakeVideoPlayer()
{
    release();
}

void FakeVideoPlayer::prepare()
{
    if (_preparing || _ready || _released)
        return;
    _preparing = true;
    if (!_factory)
        return;
    if (_factory->failing.contains(source())) {
        QMetaObject::invokeMethod(
            this, [this] { failPreparing(); }, Qt::QueuedConnection);
    } else if (_factory->answer == FakeVideoPlayerFactory::Answer::Succeed) {
        QMetaObject::invokeMethod(this, &FakeVideoPlayer::finishPreparing, Qt::QueuedConnection);
    }
}

void FakeVideoPlayer::play()
{
    if (!_ready || _released || _playing)
        return;
    _playing = true;
    Q_EMIT playingChanged();
}

void FakeVideoPlayer::pause()
{
    if (!_playing)
        return;
    _playing = false;
    Q_EMIT playingChanged();
}

void FakeVideoPlayer::release()
{
    if (_released)
        return;
    _released = true;
    _playing = false;
    _preparing = false;
    _sink = nullptr;
    if (_factory)
        _factory->_released();
}

void FakeVideoPlayer::finishPreparing()
{
    if (!_preparing || _released)
        return;
    _preparing = false;
    _ready = true;
    Q_EMIT prepared();
}

void FakeVideoPlayer::failPreparing(const QString &error)
{
    if (!_preparing || _released)
        return;
    _preparing = false;
    Q_EMIT failed(error);
}

std::unique_ptr<VideoPlayer> FakeVideoPlayerFactory::create(const QUrl &source)
{
    auto player = std::make_unique<FakeVideoPlayer>(source, this);
    created.append(player.get());
    _mostAlive = std::max(_mostAlive, ++_alive);
    return player;
}

FakeVideoPlayer *FakeVideoPlayerFactory::playerFor(const QUrl &source) const
{
    for (auto it = created.crbegin(); it != created.crend(); ++it) {
        if (*it && !(*it)->isReleased() && (*it)->source() == source)
            return *it;
    }
    return nullptr;
}

void FakeVideoPlayerFactory::_released()
{
    --_alive;
}

} // namespace tovana

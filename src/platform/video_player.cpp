#include "video_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QVideoFrame>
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

// The threads of a factory's Qt Multimedia players, one a player. Making a
// GStreamer pipeline, its state changes and its teardown block for tens of
// milliseconds; there they never hold up a frame, and one player's teardown
// never holds up the next one's start. A thread ends once its player went;
// the ones still running when the last user goes are ended, and waited for.
class VideoPlayerThread
{
public:
    VideoPlayerThread() = default;
    ~VideoPlayerThread()
    {
        for (const auto &thread : std::as_const(_threads)) {
            if (!thread)
                continue;
            thread->quit();
            thread->wait();
            delete thread.data();
        }
    }
    VideoPlayerThread(const VideoPlayerThread &) = delete;
    VideoPlayerThread &operator=(const VideoPlayerThread &) = delete;

    // Moves an object without a parent onto a new thread of its own; what is
    // left of it when the thread ends goes there too.
    void adopt(QObject *object)
    {
        auto *thread = new QThread;
        thread->setObjectName(u"video player"_s);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        QObject::connect(
            thread, &QThread::finished, object, [object] { delete object; }, Qt::DirectConnection);
        object->moveToThread(thread);
        _threads.removeAll(nullptr);
        _threads.append(thread);
        thread->start();
    }

private:
    QList<QPointer<QThread>> _threads;
};

namespace {

// The QMediaPlayer and all it needs, made, driven and torn down on the
// players' thread; the pictures come out through its own sink.
class QtVideoPlayerCore final : public QObject
{
    Q_OBJECT
public:
    void start()
    {
        _player = new QMediaPlayer(this);
        _sink = new QVideoSink(this);
        // Without a sound device an audio sink would fail the whole
        // pipeline; the picture plays on its own then.
        if (!QMediaDevices::defaultAudioOutput().isNull()) {
            _audio = new QAudioOutput(this);
            _player->setAudioOutput(_audio);
        }
        _player->setVideoSink(_sink);
        _player->setLoops(_loops);
        // Straight from the streaming thread to the player's owner.
        connect(_sink, &QVideoSink::videoFrameChanged, this, &QtVideoPlayerCore::frame, Qt::DirectConnection);
        connect(_player, &QMediaPlayer::mediaStatusChanged, this, &QtVideoPlayerCore::_onStatus);
        connect(_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &message) { _fail(message); });
    }
    void load(const QByteArray &bytes, const QUrl &source)
    {
        if (!_player)
            return;
        _buffer.setData(bytes);
        _buffer.open(QIODevice::ReadOnly);
        _player->setSourceDevice(&_buffer, source);
    }
    void setLoops(int loops)
    {
        _loops = loops;
        if (_player)
            _player->setLoops(loops);
    }
    void play()
    {
        if (_player)
            _player->play();
    }
    void pause()
    {
        if (_player)
            _player->pause();
    }
    // The player goes, then its thread.
    void finish()
    {
        auto *thread = QThread::currentThread();
        delete this;
        thread->quit();
    }
    // The decoder goes first, while the player is whole: torn down inside
    // the player's destructor, its pad callbacks reach a half-destroyed
    // player.
    ~QtVideoPlayerCore() override
    {
        if (_player) {
            _player->disconnect(this);
            _sink->disconnect(this);
            _player->stop();
            _player->setVideoSink(nullptr);
            _player->setAudioOutput(nullptr);
            _player->setSource(QUrl());
        }
    }

Q_SIGNALS:
    void prepared();
    void failed(const QString &error);
    void frame(const QVideoFrame &frame);

private:
    void _onStatus(QMediaPlayer::MediaStatus status)
    {
        if (_reported)
            return;
        switch (status) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
            _reported = true;
            Q_EMIT prepared();
            break;
        case QMediaPlayer::InvalidMedia:
            _fail(_player->errorString().isEmpty() ? u"The video cannot be played"_s : _player->errorString());
            break;
        default:
            break;
        }
    }
    void _fail(const QString &message)
    {
        if (_reported)
            return;
        _reported = true;
        Q_EMIT failed(message);
    }

    QMediaPlayer *_player = nullptr; // children, made on the players' thread
    QVideoSink *_sink = nullptr;
    QAudioOutput *_audio = nullptr;
    QBuffer _buffer{this};
    int _loops = 1;
    bool _reported = false;
};

// The player as the GUI thread sees it: every call is handed to its core on
// the players' thread and returns at once; the core's reports and pictures
// come back as queued signals. The view's sink is only ever touched here, so
// a page may drop its surface the moment it lets its player go.
class QtVideoPlayer final : public VideoPlayer
{
public:
    QtVideoPlayer(const QUrl &source, std::shared_ptr<VideoPlayerThread> thread)
        : VideoPlayer(source)
        , _thread(std::move(thread))
        , _core(new QtVideoPlayerCore)
    {
        connect(_core, &QtVideoPlayerCore::prepared, this, [this] {
            if (!_released)
                Q_EMIT prepared();
        });
        connect(_core, &QtVideoPlayerCore::failed, this, [this](const QString &message) { _fail(message); });
        connect(_core, &QtVideoPlayerCore::frame, this, [this](const QVideoFrame &frame) {
            if (_released)
                return;
            _lastFrame = frame;
            if (_sink)
                _sink->setVideoFrame(frame);
        });
        _thread->adopt(_core);
        _post(&QtVideoPlayerCore::start);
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
    void setLooping(bool looping) override
    {
        if (!_released)
            _post(&QtVideoPlayerCore::setLoops, looping ? int(QMediaPlayer::Infinite) : 1);
    }
    void play() override
    {
        if (_released)
            return;
        _post(&QtVideoPlayerCore::play);
        _setPlaying(true);
    }
    void pause() override
    {
        if (_released)
            return;
        _post(&QtVideoPlayerCore::pause);
        _setPlaying(false);
    }
    // What was last asked: the core follows in order.
    [[nodiscard]] bool isPlaying() const override { return !_released && _playing; }
    void setVideoSink(QVideoSink *sink) override
    {
        if (_released || sink == _sink)
            return;
        _sink = sink;
        // A paused player has shown its first picture already.
        if (_sink && _lastFrame.isValid())
            _sink->setVideoFrame(_lastFrame);
    }
    void release() override
    {
        if (_released)
            return;
        _released = true;
        _playing = false;
        if (_reply)
            _reply->abort();
        _core->disconnect(this);
        _sink = nullptr;
        _lastFrame = {};
        _post(&QtVideoPlayerCore::finish);
        _core = nullptr;
    }
    ~QtVideoPlayer() override { release(); }

private:
    static constexpr qint64 kMaxClipBytes = 64LL * 1024 * 1024;

    template<typename Method, typename... Args>
    void _post(Method method, Args... args)
    {
        QMetaObject::invokeMethod(
            _core, [core = _core, method, args...] { (core->*method)(args...); }, Qt::QueuedConnection);
    }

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
        _post(&QtVideoPlayerCore::load, reply->readAll(), source());
    }
    void _setPlaying(bool playing)
    {
        if (playing == _playing)
            return;
        _playing = playing;
        Q_EMIT playingChanged();
    }
    void _fail(const QString &message)
    {
        if (_released || _reported)
            return;
        _reported = true;
        qCDebug(lcVideoPlayer).noquote() << u"Video player failed:"_s << message;
        Q_EMIT failed(message);
    }

    std::shared_ptr<VideoPlayerThread> _thread;
    QtVideoPlayerCore *_core = nullptr;        // lives on the players' thread, ends itself
    QNetworkAccessManager *_network = nullptr; // child
    QPointer<QNetworkReply> _reply;
    QPointer<QVideoSink> _sink;
    QVideoFrame _lastFrame;
    bool _started = false;
    bool _reported = false;
    bool _released = false;
    bool _playing = false;
};

} // namespace

QtVideoPlayerFactory::QtVideoPlayerFactory() = default;
QtVideoPlayerFactory::~QtVideoPlayerFactory() = default;

std::unique_ptr<VideoPlayer> QtVideoPlayerFactory::create(const QUrl &source)
{
    if (!_thread)
        _thread = std::make_shared<VideoPlayerThread>();
    return std::make_unique<QtVideoPlayer>(source, _thread);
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

#include "video_player.moc"

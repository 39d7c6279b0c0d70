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

#include <algorithm>
#include <atomic>
#include <utility>
#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#endif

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

// A player's thread wakes for every call handed to it, and a GStreamer
// state change it then makes runs for milliseconds. Woken on the GUI
// thread's core, it could take that core over at once and hold a frame up
// for as long. As a batch thread it never takes a core from the thread that
// woke it, and has its fair share otherwise; the GStreamer threads it starts
// inherit that.
void yieldToTheGuiThread()
{
#ifdef Q_OS_LINUX
    sched_param param{};
    if (const int error = pthread_setschedparam(pthread_self(), SCHED_BATCH, &param))
        qCDebug(lcVideoPlayer) << "Video player thread stays a normal thread:" << error;
#endif
}

// What a factory's Qt Multimedia players share: the threads they live on
// and the network manager that fetches their clips. Making a GStreamer
// pipeline, its state changes and its teardown block for tens of
// milliseconds; on these threads they never hold up a frame. Both are made
// once and reused: a thread started and ended for every player, or a network
// manager for every player (each with an HTTP thread of its own, which its
// destructor waits for), now and then held the GUI thread for a frame or
// two while paging. A player goes to the thread with the fewest players
// (those being torn down count), a new thread only while every one has some
// and there are fewer than kThreads: one player's teardown seldom holds up
// the next one's start. What is left when the last user goes is ended, and
// waited for.
class QtVideoPlayerShared
{
public:
    // The player window's most players, and one more being torn down.
    static constexpr int kThreads = 6;

    QtVideoPlayerShared() = default;
    ~QtVideoPlayerShared()
    {
        delete _network;
        for (const auto &worker : std::as_const(_workers)) {
            worker.thread->quit();
            worker.thread->wait();
            delete worker.thread;
        }
    }
    QtVideoPlayerShared(const QtVideoPlayerShared &) = delete;
    QtVideoPlayerShared &operator=(const QtVideoPlayerShared &) = delete;

    [[nodiscard]] QNetworkAccessManager &network()
    {
        if (!_network)
            _network = createNetworkManager(RedirectRule::SameOrigin);
        return *_network;
    }

    // Moves an object without a parent onto one of the threads; it counts
    // there until it tells the count it went. Whatever is left on a thread
    // when it ends is deleted there.
    [[nodiscard]] std::shared_ptr<std::atomic<int>> adopt(QObject *object)
    {
        auto least = std::min_element(_workers.begin(), _workers.end(), [](const Worker &a, const Worker &b) {
            return a.players->load() < b.players->load();
        });
        if (least == _workers.end() || (least->players->load() > 0 && _workers.size() < kThreads)) {
            auto *thread = new QThread;
            thread->setObjectName(u"video player %1"_s.arg(_workers.size() + 1));
            QObject::connect(thread, &QThread::started, thread, &yieldToTheGuiThread, Qt::DirectConnection);
            thread->start();
            _workers.append(Worker{thread, std::make_shared<std::atomic<int>>(0)});
            least = _workers.end() - 1;
        }
        QObject::connect(
            least->thread, &QThread::finished, object, [object] { delete object; }, Qt::DirectConnection);
        object->moveToThread(least->thread);
        ++*least->players;
        return least->players;
    }

private:
    struct Worker
    {
        QThread *thread = nullptr;
        std::shared_ptr<std::atomic<int>> players;
    };
    QList<Worker> _workers;
    QNetworkAccessManager *_network = nullptr;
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
    // The player goes; its thread stays for the next one. The picture it
    // last showed is handed back to go here too: the last hold on a
    // decoder's buffer frees it into a pool its pipeline may be tearing
    // down, which is no work for the GUI thread.
    void finish(const QVideoFrame &lastFrame)
    {
        Q_UNUSED(lastFrame)
        delete this;
    }
    void setCount(std::shared_ptr<std::atomic<int>> count) { _count = std::move(count); }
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
        if (_count)
            --*_count;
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
    std::shared_ptr<std::atomic<int>> _count; // its thread's players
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
    QtVideoPlayer(const QUrl &source, std::shared_ptr<QtVideoPlayerShared> shared)
        : VideoPlayer(source)
        , _shared(std::move(shared))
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
        _core->setCount(_shared->adopt(_core));
        _post(&QtVideoPlayerCore::start);
    }

    void prepare() override
    {
        if (_started || _released)
            return;
        _started = true;
        // The clip is fetched whole through the factory's network manager
        // (same origin redirects only, size-capped) and played from memory:
        // clips are short, and GStreamer's own HTTP source is not reliable in
        // every process. Reports come from the event loop, never from this
        // call.
        _reply = _shared->network().get(QNetworkRequest(source()));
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
        // The manager outlives this player: its reply goes now.
        if (QNetworkReply *reply = _reply) {
            _reply = nullptr;
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
        _core->disconnect(this);
        // A frame still shown holds the decoder's buffers, and with them all
        // of its pool: the page shows its thumbnail instead.
        if (_sink && _lastFrame.isValid() && _sink->videoFrame() == _lastFrame)
            _sink->setVideoFrame({});
        _sink = nullptr;
        _post(&QtVideoPlayerCore::finish, std::exchange(_lastFrame, {}));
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

    std::shared_ptr<QtVideoPlayerShared> _shared;
    QtVideoPlayerCore *_core = nullptr; // lives on a players' thread, ends itself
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
    if (!_shared)
        _shared = std::make_shared<QtVideoPlayerShared>();
    return std::make_unique<QtVideoPlayer>(source, _shared);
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

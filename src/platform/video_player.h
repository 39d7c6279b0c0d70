#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

#include <QVideoSink>

namespace tovana {

// One network video: made for an address, prepared in the background (which
// may fail), then looped, played and paused; its picture goes to a video
// sink the view hands in. Preparation reports with prepared() or failed(),
// once, and never from within prepare() itself. After release() it plays
// nothing and reports nothing; its owner deletes it later.
class VideoPlayer : public QObject
{
    Q_OBJECT
public:
    explicit VideoPlayer(QUrl source, QObject *parent = nullptr)
        : QObject(parent)
        , _source(std::move(source))
    {
    }
    ~VideoPlayer() override = default;

    [[nodiscard]] const QUrl &source() const { return _source; }

    virtual void prepare() = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    [[nodiscard]] virtual bool isPlaying() const = 0;
    // Where the picture goes; nullptr draws it nowhere.
    virtual void setVideoSink(QVideoSink *sink) = 0;
    virtual void release() = 0;

Q_SIGNALS:
    void prepared();
    void failed(const QString &error);
    void playingChanged();

private:
    QUrl _source;
};

// Releases the player and deletes it once control is back in the event loop,
// so that a player may be let go from one of its own signals.
void releaseVideoPlayer(std::unique_ptr<VideoPlayer> player);

// Makes the players of one screen.
class VideoPlayerFactory
{
public:
    virtual ~VideoPlayerFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<VideoPlayer> create(const QUrl &source) = 0;
};

class QtVideoPlayerShared;

// Qt Multimedia's player (the GStreamer back end on Linux). The players live
// on a few threads of the factory's own, and fetch through its one network
// manager; what the caller holds only hands calls over.
class QtVideoPlayerFactory final : public VideoPlayerFactory
{
public:
    QtVideoPlayerFactory();
    ~QtVideoPlayerFactory() override;
    [[nodiscard]] std::unique_ptr<VideoPlayer> create(const QUrl &source) override;

private:
    std::shared_ptr<QtVideoPlayerShared> _shared;
};

class FakeVideoPlayerFactory;

// A player under the test's control: preparation ends when the test says so
// (or at once, as its factory is set up to answer).
class FakeVideoPlayer final : public VideoPlayer
{
    Q_OBJECT
public:
    FakeVideoPlayer(QUrl source, FakeVideoPlayerFactory *factory);
    ~FakeVideoPlayer() override;

    void prepare() override;
    void setLooping(bool looping) override { _looping = looping; }
    void play() override;
    void pause() override;
    [[nodiscard]] bool isPlaying() const override { return _playing; }
    void setVideoSink(QVideoSink *sink) override { _sink = sink; }
    void release() override;

    // Ends a preparation that is running.
    void finishPreparing();
    void failPreparing(const QString &error = QStringLiteral("Could not open the video"));

    [[nodiscard]] bool isPreparing() const { return _preparing; }
    [[nodiscard]] bool isReady() const { return _ready; }
    [[nodiscard]] bool isLooping() const { return _looping; }
    [[nodiscard]] bool isReleased() const { return _released; }
    [[nodiscard]] QVideoSink *sink() const { return _sink; }

private:
    QPointer<FakeVideoPlayerFactory> _factory;
    QPointer<QVideoSink> _sink;
    bool _preparing = false;
    bool _ready = false;
    bool _looping = false;
    bool _playing = false;
    bool _released = false;
};

// Makes fake players and keeps count of them: every player made, and how
// many were alive (made and not yet released) at most.
class FakeVideoPlayerFactory final : public QObject, public VideoPlayerFactory
{
    Q_OBJECT
public:
    enum class Answer {
        Manual,  // preparation waits for finishPreparing() or failPreparing()
        Succeed, // prepared as soon as the event loop runs
    };

    using QObject::QObject;

    [[nodiscard]] std::unique_ptr<VideoPlayer> create(const QUrl &source) override;

    Answer answer = Answer::Manual;
    // Addresses whose players fail to prepare, whatever the answer.
    QList<QUrl> failing;

    // Every player made, in order; released ones stay (deleted ones are null).
    QList<QPointer<FakeVideoPlayer>> created;
    [[nodiscard]] int alive() const { return _alive; }
    [[nodiscard]] int mostAlive() const { return _mostAlive; }
    // The live player for the address, the newest one first.
    [[nodiscard]] FakeVideoPlayer *playerFor(const QUrl &source) const;

private:
    friend class FakeVideoPlayer;
    void _released();

    int _alive = 0;
    int _mostAlive = 0;
};

} // namespace tovana

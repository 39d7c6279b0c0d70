#pragma once

#include <QObject>
#include <QSet>

#include <map>
#include <memory>

class QUrl;
class QVideoSink;

namespace tovana {

class ClipFeedModel;
class VideoPlayer;
class VideoPlayerFactory;

// The feed's video players: one per prepared page, only near the page on
// screen. It owns every player it holds and releases one as soon as it
// leaves; pages whose video cannot play are remembered as failed (in the
// model) and never tried again until a refresh.
class ClipPlayerWindow : public QObject
{
    Q_OBJECT
public:
    ClipPlayerWindow(ClipFeedModel &pages, VideoPlayerFactory &factory, bool developerBuild, QObject *parent = nullptr);
    ~ClipPlayerWindow() override;

    // Whether a page's player that becomes ready starts playing.
    void setPlaying(int currentIndex, bool active);

    // Makes and prepares the page's player unless it has one or failed.
    void prepare(int index);
    // Starts the current page's player (making it first when it has none).
    void playCurrent();
    void pauseAll();
    void pause(int index);
    // The current page's player, if it is ready: pauses or resumes it;
    // whether it did either.
    bool togglePlayPause();
    // Releases every player further than `reach` pages from the index.
    void releaseBeyond(int index, int reach);
    void releaseAll();
    // Releases the players of pages about to be removed, while their views
    // (and the sinks the players draw into) still exist.
    void releasePages(const QList<int> &indices);
    // The pages went; the other players move with their pages (the model
    // has already removed the rows).
    void pagesRemoved(const QList<int> &removed);

    void bindSurface(int index, QVideoSink *sink);

    [[nodiscard]] int playerCount() const { return int(_players.size()); }
    [[nodiscard]] bool hasPlayer(int index) const { return _players.count(index) > 0; }
    [[nodiscard]] VideoPlayer *player(int index) const;

Q_SIGNALS:
    // The page's player is ready: its picture may replace the thumbnail.
    void playerReady(int index);

private:
    struct Held
    {
        std::unique_ptr<VideoPlayer> player;
        int id = 0;
        bool ready = false;
    };

    [[nodiscard]] int _indexOf(const VideoPlayer *player) const;
    void _onPrepared(VideoPlayer *player);
    void _onFailed(VideoPlayer *player, const QString &error);
    void _release(int index);

    ClipFeedModel &_pages;
    VideoPlayerFactory &_factory;
    bool _developerBuild = false;
    std::map<int, Held> _players;
    int _nextId = 0;
    int _currentIndex = 0;
    bool _active = false;
};

} // namespace tovana

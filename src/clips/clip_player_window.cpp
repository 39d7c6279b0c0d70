/*
 * Holds the feed's video players in a map keyed by page index and mirrors each one's id and
 * readiness into the page model. prepare() makes a player, and its prepared or failed signal later
 * looks the page up again by the player's pointer, since pagesRemoved() may have given it another
 * index by then. setPlaying() only records which page is current and whether it may play;
 * playCurrent() and _onPrepared() act on that. When pages go, releasePages() runs before the model
 * drops the rows and pagesRemoved() after.
 */
#include "clip_player_window.h"

#include "clip_feed_model.h"
#include "clip_feed_rules.h"

#include "platform/video_player.h"

#include <QLoggingCategory>
#include <QVideoSink>

Q_LOGGING_CATEGORY(lcClipPlayers, "tovana.clips.players")

using namespace Qt::StringLiterals;

namespace tovana {

ClipPlayerWindow::ClipPlayerWindow(ClipFeedModel &pages, VideoPlayerFactory &factory, bool developerBuild,
                                   QObject *parent)
    : QObject(parent)
    , _pages(pages)
    , _factory(factory)
    , _developerBuild(developerBuild)
{
}

ClipPlayerWindow::~ClipPlayerWindow()
{
    // Releasing writes to the page model, so the model has to outlive this object.
    releaseAll();
}

void ClipPlayerWindow::setPlaying(int currentIndex, bool active)
{
    _currentIndex = currentIndex;
    _active = active;
}

void ClipPlayerWindow::prepare(int index)
{
    // The range is checked before the model is asked about the page. A player still being prepared
    // counts as present here.
    if (index < 0 || index >= _pages.size() || hasPlayer(index) || _pages.at(index).failed)
        return;
    const auto url = ClipFeedRules::mediaAddress(_pages.clip(index).videoUrl, _developerBuild);
    if (!url) {
        _pages.setFailed(index, true);
        return;
    }
    auto player = _factory.create(*url);
    auto *raw = player.get();
    // Ids start at 1, because 0 is what _release() writes to the model for a page without a
    // player.
    const int id = ++_nextId;
    // Held before it is ready, so the page is never prepared twice.
    _players.emplace(index, Held{std::move(player), id, false});
    _pages.setPlayer(index, id, false);
    // Connected before prepare(), so a signal raised during that call is not lost. The lambdas
    // capture the player and not the index, which can change while the video loads.
    connect(raw, &VideoPlayer::prepared, this, [this, raw] { _onPrepared(raw); });
    connect(raw, &VideoPlayer::failed, this, [this, raw](const QString &error) { _onFailed(raw, error); });
    raw->prepare();
}

void ClipPlayerWindow::playCurrent()
{
    auto it = _players.find(_currentIndex);
    if (it == _players.end()) {
        // Nothing plays yet on this path: _onPrepared() starts the player once it is ready, if the
        // page is still current and active.
        if (_currentIndex < _pages.size() && !_pages.at(_currentIndex).failed)
            prepare(_currentIndex);
        return;
    }
    if (it->second.ready && _active && !it->second.player->isPlaying())
        it->second.player->play();
}

void ClipPlayerWindow::pauseAll()
{
    for (auto &[index, held] : _players) {
        if (held.player->isPlaying())
            held.player->pause();
    }
}

void ClipPlayerWindow::pause(int index)
{
    if (auto *p = player(index))
        p->pause();
}

bool ClipPlayerWindow::togglePlayPause()
{
    auto it = _players.find(_currentIndex);
    if (it == _players.end() || !it->second.ready)
        return false;
    if (it->second.player->isPlaying()) {
        it->second.player->pause();
        return true;
    }
    // Pausing works at any time, but resuming is refused while playing is not active.
    if (!_active)
        return false;
    it->second.player->play();
    return true;
}

void ClipPlayerWindow::releaseBeyond(int index, int reach)
{
    // Collected first, because _release() erases from the map being walked. With index 5 and reach
    // 1, pages 4 to 6 stay and page 3 goes, as |3 - 5| is 2.
    QList<int> far;
    for (const auto &[k, held] : _players) {
        if (std::abs(k - index) > reach)
            far.append(k);
    }
    for (const int k : std::as_const(far))
        _release(k);
}

void ClipPlayerWindow::releaseAll()
{
    while (!_players.empty())
        _release(_players.begin()->first);
}

void ClipPlayerWindow::releasePages(const QList<int> &indices)
{
    for (const int index : indices)
        _release(index);
}

void ClipPlayerWindow::pagesRemoved(const QList<int> &removed)
{
    // The map is rebuilt and not rekeyed in place, so a player's new index cannot collide with the
    // old index of one still waiting to be moved.
    auto old = std::move(_players);
    _players.clear();
    for (auto &[k, held] : old) {
        const auto moved = ClipFeedRules::movedIndex(k, removed, _pages.size());
        if (!moved) {
            // The model is not told, as this player's row is already gone from it.
            releaseVideoPlayer(std::move(held.player));
            continue;
        }
        _pages.setPlayer(*moved, held.id, held.ready);
        _players.emplace(*moved, std::move(held));
    }
}

void ClipPlayerWindow::bindSurface(int index, QVideoSink *sink)
{
    // A sink given while the page has no player is not kept, so it has to be bound again once
    // there is one.
    if (auto *p = player(index))
        p->setVideoSink(sink);
}

VideoPlayer *ClipPlayerWindow::player(int index) const
{
    const auto it = _players.find(index);
    return it == _players.end() ? nullptr : it->second.player.get();
}

int ClipPlayerWindow::_indexOf(const VideoPlayer *player) const
{
    for (const auto &[k, held] : _players) {
        if (held.player.get() == player)
            return k;
    }
    return -1;
}

void ClipPlayerWindow::_onPrepared(VideoPlayer *player)
{
    const int index = _indexOf(player);
    // The player was released before its signal arrived.
    if (index < 0)
        return;
    auto &held = _players.at(index);
    held.ready = true;
    player->setLooping(true);
    if (index == _currentIndex && _active)
        player->play();
    // The model is updated before the signal, so whoever handles playerReady already finds the
    // page marked ready.
    _pages.setPlayer(index, held.id, true);
    Q_EMIT playerReady(index);
}

void ClipPlayerWindow::_onFailed(VideoPlayer *player, const QString &error)
{
    const int index = _indexOf(player);
    if (index < 0)
        return;
    qCDebug(lcClipPlayers).noquote() << u"Failed to initialize video "_s + QString::number(index) + u": "_s + error;
    _release(index);
    _pages.setFailed(index, true);
}

void ClipPlayerWindow::_release(int index)
{
    auto it = _players.find(index);
    if (it == _players.end())
        return;
    // The entry leaves the map before the model is told, so hasPlayer() already answers false to
    // anything reacting to that change.
    auto player = std::move(it->second.player);
    _players.erase(it);
    if (index < _pages.size())
        _pages.setPlayer(index, 0, false);
    releaseVideoPlayer(std::move(player));
}

} // namespace tovana

/*
 * Runs the reels pager: it loads feed pages, keeps the model, the players and the view clock in
 * step, and carries out likes, removals and shares. Opening starts a load, whose first page starts
 * the player, the clock and the impression; from then on each settled page comes in through
 * pageChanged. Network work runs in detached coroutines that hold a QPointer to the controller and
 * check it and _open after a wait, because the feed may be closed or destroyed meanwhile. Clips
 * are found again by id after a wait, since indexes may have shifted. Services must be set before
 * opening.
 */
#include "reels_feed_controller.h"

#include "clip_export.h"
#include "clip_feed_model.h"
#include "clip_feed_rules.h"
#include "clip_player_window.h"

#include "clips/clip_service.h"
#include "foundation/auth_bridge.h"
#include "foundation/env_config.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/memory_release.h"
#include "platform/share_service.h"
#include "platform/video_player.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

Q_LOGGING_CATEGORY(lcReelsFeed, "tovana.clips.reels")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const QString kRemovalRefused = u"Couldn't update your feed. Please try again."_s;
const QString kShareFailed = u"Couldn't share this clip. Please try again."_s;
// The wait, in milliseconds, between releasing the players of a hidden tab and handing freed
// memory back.
constexpr qint64 kPlayersGoneMs = 2000;
} // namespace

// The three model signals together cover the ways the row count changes here: append, remove and
// reset. The person's id also follows sign-in changes, besides being read on each feed load.
ReelsFeedController::ReelsFeedController(QObject *parent)
    : QObject(parent)
    , _pages(new ClipFeedModel(EnvConfig::isDeveloperBuild(), this))
{
    connect(_pages, &QAbstractItemModel::rowsInserted, this, [this] { Q_EMIT countChanged(); });
    connect(_pages, &QAbstractItemModel::rowsRemoved, this, [this] { Q_EMIT countChanged(); });
    connect(_pages, &QAbstractItemModel::modelReset, this, [this] { Q_EMIT countChanged(); });
    AuthBridgeEvents::followPerson(this, [this](const QString &id) { _currentUserId = id; });
}

// Closing reports the running view while the model still exists. The players, a member, are
// destroyed before the model, which is a child that ~QObject deletes, so the reference given to
// the player window stays valid.
ReelsFeedController::~ReelsFeedController()
{
    close();
}

// The old players go before the new window is built with the new factory. With null services there
// is no window, which is why other methods test _players first.
void ReelsFeedController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    if (_players)
        _players->releaseAll();
    _players = services ? std::make_unique<ClipPlayerWindow>(*_pages, services->videoPlayerFactory(),
                                                             EnvConfig::isDeveloperBuild())
                        : nullptr;
    // A new window does not know the page or whether the tab is shown, so it is told both at once.
    if (_players)
        _players->setPlaying(_currentIndex, _active);
    Q_EMIT servicesChanged();
}

int ReelsFeedController::count() const
{
    return _pages->size();
}

// The players learn the new state even while the feed is closed; playing, tracking and releasing
// below happen only when it is open.
void ReelsFeedController::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    if (_players)
        _players->setPlaying(_currentIndex, _active);
    // Shown again, the clip plays; hidden, its player goes.
    _setPaused(false);
    Q_EMIT isActiveChanged();
    if (!_open || !_players)
        return;
    if (_active) {
        _players->playCurrent();
        if (count() > 0) {
            // The first page may have arrived while the tab was hidden, when _startFirstPage
            // leaves the clock unset. It then starts here, and the impression goes out now that
            // the clip is really shown.
            if (!_viewStartedAtMs)
                _viewStartedAtMs = _services->clock().nowMs();
            _trackImpression(_currentIndex);
        }
        Q_EMIT focusRequested();
    } else {
        _trackViewWithDuration(_currentIndex);
        // A paused player keeps its decoder, its threads and its frames
        // (tens of megabytes each) for as long as the tab stays hidden;
        // coming back prepares the page's clip again, its thumbnail shown
        // meanwhile.
        _players->releaseAll();
        // Their threads wind down on their own; what they freed goes back
        // to the system once they are gone.
        _services->clock().singleShot(kPlayersGoneMs, this, [] { releaseFreedMemory(); });
    }
}

// A second call while open does nothing, and neither does a call before services are set, as the
// load needs them.
void ReelsFeedController::open()
{
    if (_open || !_services)
        return;
    _open = true;
    detach(loadFeed(false), lcReelsFeed());
}

void ReelsFeedController::close()
{
    if (!_open)
        return;
    _trackViewWithDuration(_currentIndex);
    _open = false;
    if (_players)
        _players->releaseAll();
}

void ReelsFeedController::refresh()
{
    if (_open)
        detach(loadFeed(true), lcReelsFeed());
}

// Loads the next page by cursor, or the first one again on refresh. Only one load runs at a time:
// a call during another returns at once, even a refresh. A failed load leaves the cursor and
// _hasMore untouched, so the next call asks for the same page again.
QCoro::Task<> ReelsFeedController::loadFeed(bool refresh)
{
    if (_isLoading || !(refresh || _hasMore) || !_open)
        co_return;
    QPointer<ReelsFeedController> self(this);
    _setLoading(true);
    auto readingUser = _services->preferences().getUserId();
    const auto userId = co_await std::move(readingUser);
    if (!self || !_open)
        co_return;
    _currentUserId = userId.value_or(QString());
    // Every request is held in a variable before it is awaited: a temporary
    // argument inside the awaited expression is not safe with this compiler.
    const std::optional<QString> cursor = refresh ? std::nullopt : _nextToken;
    auto request = ClipService::instance().getFeed(cursor);
    auto response = co_await std::move(request);
    if (!self || !_open)
        co_return;
    if (response.reason() == ApiError::Reason::SignedOut) {
        _setLoading(false);
        co_return;
    }
    if (!response.isSuccess() || !response.data()) {
        qCDebug(lcReelsFeed).noquote() << u"Failed to load clips feed: "_s
                                              + response.errorMessage().value_or(u"Unknown error"_s);
        _setLoading(false);
        co_return;
    }
    const auto &page = *response.data();
    // Worked out before the model changes, because after the append an empty feed can no longer be
    // told from a filled one.
    const bool first = refresh || _pages->size() == 0;
    // The players are released and the index goes to 0 before the model is reset, so none is left
    // bound to a page that is about to vanish. Clearing the impressed ids lets a clip count again
    // after a refresh.
    if (refresh) {
        _players->releaseAll();
        _impressedClipIds.clear();
        _viewStartedAtMs.reset();
        _setCurrentIndex(0);
        _pages->reset(page.clips);
    } else {
        QList<ClipItem> fresh;
        // Drops clips already held as well as repeats within the page. With a and b held, a page
        // of b, c, c adds only c.
        QSet<QString> seen;
        for (int i = 0; i < _pages->size(); ++i)
            seen.insert(_pages->clip(i).clipId);
        for (const auto &clip : page.clips) {
            if (seen.contains(clip.clipId))
                continue;
            seen.insert(clip.clipId);
            fresh.append(clip);
        }
        _pages->append(fresh);
    }
    _nextToken = page.nextToken;
    // A missing token and an empty one both mean the end of the feed.
    const bool more = page.nextToken && !page.nextToken->isEmpty();
    if (more != _hasMore) {
        _hasMore = more;
        Q_EMIT hasMoreChanged();
    }
    _setLoading(false);
    // A further page leaves the page on screen, its player and its view
    // clock alone.
    if (first)
        _startFirstPage();
}

// Does nothing while the tab is hidden; setActive then starts the clip, the clock and the
// impression once the tab is shown.
void ReelsFeedController::_startFirstPage()
{
    if (count() == 0 || !_active)
        return;
    _players->prepare(0);
    _viewStartedAtMs = _services->clock().nowMs();
    _trackImpression(0);
}

// Settles on a new page. The old view must be reported first, since it needs the old index and the
// old start time. Settling on the same page again is ignored, so its view goes on uninterrupted.
void ReelsFeedController::pageChanged(int index)
{
    if (!_open || index < 0 || index >= count() || index == _currentIndex)
        return;
    _trackViewWithDuration(_currentIndex);
    _players->pause(_currentIndex);
    _setCurrentIndex(index);
    _viewStartedAtMs = _services->clock().nowMs();
    _trackImpression(index);
    _players->prepare(index);
    _players->playCurrent();
    // The page on screen is prepared first, then its neighbours, the next before the previous. On
    // page 3 of ten the order is 3, 4, 2, and then players further away than kPlayerReach are
    // released.
    if (index + 1 < count())
        _players->prepare(index + 1);
    if (index - 1 >= 0)
        _players->prepare(index - 1);
    _players->releaseBeyond(index, ClipFeedRules::kPlayerReach);
    // Asks for more before the end is reached. If kPagesBeforeEnd were 3, ten clips would start a
    // load from index 7 on. loadFeed ignores the call when a load is running or nothing is left.
    if (index >= count() - ClipFeedRules::kPagesBeforeEnd)
        detach(loadFeed(false), lcReelsFeed());
}

// Up and Down count as taken even at the ends of the feed, where step does nothing.
bool ReelsFeedController::handleKey(int key, bool isAutoRepeat)
{
    if (isAutoRepeat)
        return false;
    if (key == Qt::Key_Down) {
        step(1);
        return true;
    }
    if (key == Qt::Key_Up) {
        step(-1);
        return true;
    }
    if (key == Qt::Key_Space) {
        togglePlayPause();
        return true;
    }
    return false;
}

// Only the sign of direction matters, so 5 moves one page just like 1. The index stays as it is
// here; it changes when the pager settles and pageChanged is called.
void ReelsFeedController::step(int direction)
{
    const int target = _currentIndex + (direction > 0 ? 1 : -1);
    if (direction == 0 || target < 0 || target >= count())
        return;
    Q_EMIT scrollRequested(target);
}

void ReelsFeedController::togglePlayPause()
{
    // The paused flag is read back from the player after the toggle, and stays as it was when the
    // window reports that nothing was toggled.
    if (_players && _players->togglePlayPause()) {
        const auto *player = _players->player(_currentIndex);
        _setPaused(player && !player->isPlaying());
    }
}

void ReelsFeedController::toggleLike(int index)
{
    detach(toggleLikeTask(index), lcReelsFeed());
}

void ReelsFeedController::likeByDoubleTap(int index)
{
    if (index >= 0 && index < count() && !_pages->clip(index).userLiked)
        toggleLike(index);
}

// Shows the change at once and sends it afterwards. A clip with 5 likes, not liked yet, goes to 6
// and liked; any failed answer, signed out included, puts 5 and not liked back.
QCoro::Task<> ReelsFeedController::toggleLikeTask(int index)
{
    if (!_open || index < 0 || index >= count())
        co_return;
    QPointer<ReelsFeedController> self(this);
    const auto clipId = _pages->clip(index).clipId;
    const auto before = _pages->clip(index);
    const bool wasLiked = before.userLiked;
    _pages->setClip(index, before.copyWith(std::nullopt, before.likeCount + (wasLiked ? -1 : 1), !wasLiked));
    auto request = wasLiked ? ClipService::instance().unlikeClip(clipId)
                            : ClipService::instance().likeClip(clipId, before.impressionId);
    auto response = co_await std::move(request);
    if (!self || !_open || response.isSuccess())
        co_return;
    // The clip may have moved or left the feed during the request, so it is looked up by id; only
    // its like fields are put back on the current entry.
    const int now = _pages->indexOf(clipId);
    if (now >= 0) {
        const auto current = _pages->clip(now);
        _pages->setClip(now, current.copyWith(std::nullopt, before.likeCount, before.userLiked));
    }
}

void ReelsFeedController::markNotInterested(int index)
{
    detach(markNotInterestedTask(index), lcReelsFeed());
}

// Shared by both kinds of removal. Being signed out or closed gives false without a message; other
// failures also show a toast. True means the feed was still open, so callers only check that the
// controller exists.
QCoro::Task<bool> ReelsFeedController::_removalAgreed(QString clipId, bool wholeCreator)
{
    QPointer<ReelsFeedController> self(this);
    auto &clips = ClipService::instance();
    auto request = wholeCreator ? clips.hideCreator(clipId) : clips.markNotInterested(clipId);
    auto response = co_await std::move(request);
    if (!self || !_open || response.reason() == ApiError::Reason::SignedOut)
        co_return false;
    if (!response.isSuccess()) {
        // The backend still shows the clips: so does the feed.
        _showFailure(kRemovalRefused);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ReelsFeedController::markNotInterestedTask(int index)
{
    if (!_open || index < 0 || index >= count())
        co_return;
    QPointer<ReelsFeedController> self(this);
    const auto clipId = _pages->clip(index).clipId;
    const bool agreed = co_await _removalAgreed(clipId, false);
    if (!self || !agreed)
        co_return;
    const int now = _pages->indexOf(clipId);
    if (now >= 0)
        _removeClipsAndFixState({now});
}

void ReelsFeedController::hideCreator(int index)
{
    detach(hideCreatorTask(index), lcReelsFeed());
}

QCoro::Task<> ReelsFeedController::hideCreatorTask(int index)
{
    if (!_open || !canHideCreator(index))
        co_return;
    QPointer<ReelsFeedController> self(this);
    const auto clipId = _pages->clip(index).clipId;
    // Kept from before the wait, because the index may point to another clip afterwards.
    const auto creator = _pages->clip(index).creatorUserId;
    const bool agreed = co_await _removalAgreed(clipId, true);
    if (!self || !agreed)
        co_return;
    QList<int> theirs;
    // Collected after the answer, so clips of this creator that were loaded during the request go
    // too.
    for (int i = 0; i < count(); ++i) {
        if (_pages->clip(i).creatorUserId == creator)
            theirs.append(i);
    }
    _removeClipsAndFixState(theirs);
}

// Takes the given pages out of players and model together. With five clips and page 4 on screen,
// removing 4 leaves four clips and moves to page 3; removing page 2 while it is on screen stays at
// 2, now the next clip. An empty feed uses index 0, because std::clamp must not get an upper bound
// below the lower one.
void ReelsFeedController::_removeClipsAndFixState(QList<int> indices)
{
    if (indices.isEmpty())
        return;
    std::sort(indices.begin(), indices.end());
    // The players are released while the indexes still match the model, and the window hears of
    // the removal only once the model has shrunk.
    _players->releasePages(indices);
    _pages->remove(indices);
    _players->pagesRemoved(indices);
    // The pager keeps its position, which now shows the clip moved into it.
    _setCurrentIndex(count() == 0 ? 0 : std::clamp(_currentIndex, 0, count() - 1));
    if (count() == 0)
        return;
    _players->playCurrent();
    // The page may now show another clip, so its watch time starts from zero.
    _viewStartedAtMs = _services->clock().nowMs();
}

void ReelsFeedController::share(int index)
{
    detach(shareTask(index), lcReelsFeed());
}

// Asks for an export address, downloads the clip into this feed's temporary folder and hands the
// file to the share service. Failures show the same toast; being signed out or closed ends it
// silently.
QCoro::Task<> ReelsFeedController::shareTask(int index)
{
    if (!_open || index < 0 || index >= count())
        co_return;
    QPointer<ReelsFeedController> self(this);
    const auto clip = _pages->clip(index);
    auto request = ClipService::instance().getExportUrl(clip.clipId);
    auto response = co_await std::move(request);
    if (!self || !_open || response.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (!response.isSuccess() || !response.data()) {
        qCDebug(lcReelsFeed).noquote() << u"Failed to get export URL: "_s
                                              + response.errorMessage().value_or(u"Unknown error"_s);
        _showFailure(kShareFailed);
        co_return;
    }
    // A value that is not a string is passed on as missing.
    const auto address = response.data()->value(u"export_url"_s);
    const auto url = ClipFeedRules::mediaAddress(
        address.isString() ? std::optional<QString>(address.toString()) : std::nullopt, EnvConfig::isDeveloperBuild());
    if (!url) {
        qCDebug(lcReelsFeed) << "Failed to share clip: no usable export address";
        _showFailure(kShareFailed);
        co_return;
    }
    // Created on the first share and kept for later ones. QTemporaryDir deletes the folder with
    // its files when the controller is destroyed, so a shared file lasts no longer than that.
    if (!_exportDir)
        _exportDir = std::make_unique<QTemporaryDir>();
    if (!_exportDir->isValid()) {
        _showFailure(kShareFailed);
        co_return;
    }
    const auto name = ClipFeedRules::exportFileName(clip.clipId);
    const auto path = _exportDir->filePath(name);
    auto download = ClipExport::download(*url, path, _services->clock());
    const auto result = co_await std::move(download);
    if (!self || !_open)
        co_return;
    if (!result.ok) {
        qCDebug(lcReelsFeed).noquote() << u"Failed to share clip: "_s + result.error;
        _showFailure(kShareFailed);
        co_return;
    }
    auto &shareService = _services->shareService();
    // Connected just for this call, so that only a save request raised by this share reaches the
    // view.
    const auto connection = connect(&shareService, &ShareService::saveRequested, this,
                                    &ReelsFeedController::saveRequested);
    shareService.shareFile(path, name, ClipFeedRules::shareText(clip.captionText));
    disconnect(connection);
}

// The file's direct parent folder is compared, so a path in a subfolder is refused as well. Before
// the first share there is no folder and nothing is saved.
void ReelsFeedController::saveSharedFile(const QString &filePath, const QUrl &destination)
{
    // Only a file this feed exported leaves its folder.
    if (!_services || !_exportDir || QFileInfo(filePath).absolutePath() != QDir(_exportDir->path()).absolutePath())
        return;
    _services->shareService().saveFile(filePath, destination);
}

// Falls back to the home folder when the system names no movies folder or it does not exist.
QUrl ReelsFeedController::saveFolder() const
{
    auto folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return QUrl::fromLocalFile(folder);
}

QString ReelsFeedController::hideSubtitle(int index) const
{
    return index >= 0 && index < count() ? ClipFeedRules::hideCreatorSubtitle(_pages->clip(index)) : QString();
}

// While the person's id is unknown the answer is yes, as the clip cannot be recognised as their
// own.
bool ReelsFeedController::canHideCreator(int index) const
{
    if (index < 0 || index >= count())
        return false;
    const auto &creator = _pages->clip(index).creatorUserId;
    return _currentUserId.isEmpty() || creator != _currentUserId;
}

QString ReelsFeedController::exportFolder() const
{
    return _exportDir ? _exportDir->path() : QString();
}

void ReelsFeedController::bindSurface(int index, QVideoSink *sink)
{
    if (_players)
        _players->bindSurface(index, sink);
}

// The id is recorded before the request is sent, so coming back to a page sends nothing more, even
// if the request failed.
void ReelsFeedController::_trackImpression(int index)
{
    if (index < 0 || index >= count())
        return;
    const auto clip = _pages->clip(index);
    if (_impressedClipIds.contains(clip.clipId))
        return;
    _impressedClipIds.insert(clip.clipId);
    detach(
        [](QPointer<AppServices> services, ClipItem clip) -> QCoro::Task<> {
            if (!services)
                co_return;
            auto request = ClipService::instance().trackImpression(clip.clipId, clip.creatorUserId, clip.impressionId);
            co_await std::move(request);
        }(_services, clip),
        lcReelsFeed());
}

// Sends nothing when the clock never started or the view was shorter than kMinimumViewMs. The
// report keeps its own copy of the clip and so does not need the controller afterwards.
void ReelsFeedController::_trackViewWithDuration(int index)
{
    if (index < 0 || index >= count() || !_viewStartedAtMs || !_services)
        return;
    const qint64 watchMs = _services->clock().nowMs() - *_viewStartedAtMs;
    if (watchMs < ClipFeedRules::kMinimumViewMs)
        return;
    const auto clip = _pages->clip(index);
    const double rate = ClipFeedRules::completionRate(watchMs, clip.durationS, 1.0);
    detach(
        [](QPointer<AppServices> services, ClipItem clip, qint64 watchMs, double rate) -> QCoro::Task<> {
            if (!services)
                co_return;
            auto request = ClipService::instance().trackView(clip.clipId, clip.impressionId, watchMs, rate);
            co_await std::move(request);
        }(_services, clip, watchMs, rate),
        lcReelsFeed());
}

void ReelsFeedController::_setLoading(bool loading)
{
    if (_isLoading == loading)
        return;
    _isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void ReelsFeedController::_setPaused(bool paused)
{
    if (_paused == paused)
        return;
    _paused = paused;
    Q_EMIT pausedChanged();
}

// The players are told even when the index stays the same, because after a removal or refresh the
// same index can hold another clip. Only a real change emits the signal.
void ReelsFeedController::_setCurrentIndex(int index)
{
    if (_players)
        _players->setPlaying(index, _active);
    // The page settled on plays (or waits for its player to play).
    _setPaused(false);
    if (_currentIndex == index)
        return;
    _currentIndex = index;
    Q_EMIT currentIndexChanged();
}

void ReelsFeedController::_showFailure(const QString &message)
{
    if (_services)
        _services->toastHub().showToast(message, ToastHub::Type::Error);
}

} // namespace tovana

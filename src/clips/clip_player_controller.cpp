/*
 * Plays one clip in a loop for the player screen and reports the start and end of playback to
 * analytics. Services and clip are set first; open() then creates the player, whose prepared
 * signal starts playback and records the time. close() ends it, reports the watch time and
 * releases the player, and the destructor calls it as well. The flag _open guards the player's
 * callbacks, so a signal that arrives after close() changes nothing.
 */
#include "clip_player_controller.h"

#include "clip_feed_rules.h"

#include "foundation/env_config.h"
#include "foundation/mixpanel_analytics_service.h"
#include "platform/clock.h"
#include "platform/video_player.h"

#include <QJsonObject>
#include <QVideoSink>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

ClipPlayerController::ClipPlayerController(QObject *parent)
    : QObject(parent)
{
}

ClipPlayerController::~ClipPlayerController()
{
    close();
}

void ClipPlayerController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void ClipPlayerController::setClip(const QVariantMap &clip)
{
    try {
        setClipItem(ClipItem::fromJson(QJsonObject::fromVariantMap(clip)));
    } catch (const std::exception &) {
        // A record that does not read is a clip without a video.
        setClipItem(ClipItem{});
    }
    _clipJson = clip;
}

// Set the clip before open(). A running player keeps the video it was created with, while the
// event sent by close() takes its id and duration from the current _clip.
void ClipPlayerController::setClipItem(const ClipItem &clip)
{
    _clip = clip;
    _clipJson = clip.toJson().toVariantMap();
    Q_EMIT clipChanged();
}

bool ClipPlayerController::isPlaying() const
{
    // Stays false until the player is prepared, whatever the player itself answers.
    return _controller && _initialized && _controller->isPlaying();
}

QString ClipPlayerController::durationLabel() const
{
    // Whole seconds are cut, not rounded: 12.9 gives "12s". An infinite or NaN duration becomes 0,
    // since converting it to an integer is undefined.
    const double seconds = std::isfinite(_clip.durationS) ? std::trunc(_clip.durationS) : 0.0;
    return QString::number(qint64(seconds)) + u's';
}

QString ClipPlayerController::thumbnail() const
{
    const auto url = ClipFeedRules::mediaAddress(_clip.thumbnailUrl, EnvConfig::isDeveloperBuild());
    return url ? url->toString() : QString();
}

void ClipPlayerController::open()
{
    // Without services nothing is opened and _open stays false, so a later call can still succeed.
    if (_open || !_services)
        return;
    _open = true;
    _initVideo();
}

void ClipPlayerController::close()
{
    if (!_open)
        return;
    _open = false;
    // Runs before the player is released, so the time needed for the release is not counted as
    // watched.
    _trackPlayCompletion();
    if (_controller)
        releaseVideoPlayer(std::move(_controller));
}

void ClipPlayerController::toggleControls()
{
    _showControls = !_showControls;
    Q_EMIT showControlsChanged();
}

void ClipPlayerController::togglePlayPause()
{
    if (!_controller || !_initialized)
        return;
    if (_controller->isPlaying())
        _controller->pause();
    else
        _controller->play();
}

void ClipPlayerController::bindSurface(QVideoSink *sink)
{
    // The surface is remembered because it may arrive before the player; _initVideo() then passes
    // it on.
    _sink = sink;
    if (_controller)
        _controller->setVideoSink(sink);
}

void ClipPlayerController::_initVideo()
{
    const auto url = ClipFeedRules::mediaAddress(_clip.videoUrl, EnvConfig::isDeveloperBuild());
    // A missing or refused address shows as an error without a player being created, and no
    // analytics event is sent for it.
    if (!url) {
        _hasError = true;
        Q_EMIT stateChanged();
        return;
    }
    _controller = _services->videoPlayerFactory().create(*url);
    // Connected before prepare(), so that a result reported at once is not missed.
    connect(_controller.get(), &VideoPlayer::prepared, this, &ClipPlayerController::_onPrepared);
    connect(_controller.get(), &VideoPlayer::failed, this, &ClipPlayerController::_onFailed);
    connect(_controller.get(), &VideoPlayer::playingChanged, this, &ClipPlayerController::playingChanged);
    if (_sink)
        _controller->setVideoSink(_sink);
    _controller->prepare();
}

void ClipPlayerController::_onPrepared()
{
    if (!_open || !_controller)
        return;
    _controller->setLooping(true);
    _controller->play();
    // Marks the start for _trackPlayCompletion(); loading time before this point does not count.
    _playStartedAtMs = _services->clock().nowMs();
    _initialized = true;
    Q_EMIT stateChanged();
    // play() may have signalled already while _initialized was false and isPlaying() still
    // answered false, so the view is told again.
    Q_EMIT playingChanged();
    _services->productAnalytics().track(
        u"session_detail_clip_play_start"_s,
        {{u"clip_id"_s, _clip.clipId}, {u"category"_s, _clip.category}, {u"duration_s"_s, _clip.durationS}});
}

void ClipPlayerController::_onFailed(const QString &error)
{
    if (!_open)
        return;
    _hasError = true;
    Q_EMIT stateChanged();
    _services->productAnalytics().trackError(error,
                                             {{u"context"_s, u"clip_player_init"_s}, {u"clip_id"_s, _clip.clipId}});
}

void ClipPlayerController::_trackPlayCompletion()
{
    // A clip that was never prepared has no start time, so no end event goes out without a start
    // event.
    if (!_playStartedAtMs || !_services)
        return;
    const qint64 watchMs = _services->clock().nowMs() - *_playStartedAtMs;
    // Looping lets the rate pass 1: 30000 ms on a 12.5 s clip gives 2.4, and the cap holds it at
    // 10.
    const double rate = ClipFeedRules::completionRate(watchMs, _clip.durationS, ClipFeedRules::kPlayerCompletionCap);
    _services->productAnalytics().track(
        u"session_detail_clip_play_end"_s,
        {{u"clip_id"_s, _clip.clipId}, {u"watch_ms"_s, watchMs}, {u"completion_rate"_s, rate}});
}

} // namespace tovana

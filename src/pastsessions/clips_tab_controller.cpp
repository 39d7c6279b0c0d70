/*
 * Loads a room's clips, derives the tab's state from them and keeps reloading while clips are
 * awaited. The cycle runs from loadClips() through _resolveState() to a single-shot timer, whose
 * timeout checks the poll limits and calls loadClips() again. The clip list is shared: rows for
 * the page are built from it, and consent, sharing and playing look clips up in it by id. Services
 * and room have to be set before open(). Coroutines check after each wait that the controller
 * still exists and the tab is open, so a late answer changes nothing.
 */
#include "clips_tab_controller.h"

#include "clips/clip_share_sender.h"
#include "match_history_item.h"

#include "clips/clip_service.h"
#include "foundation/auth_bridge.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/clock.h"
#include "platform/desktop_background.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"

#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
Q_LOGGING_CATEGORY(lcClipsTab, "tovana.pastsessions.clipstab")

bool clipCompleted(const ClipItem &clip)
{
    return clip.renderStatus == u"completed"_s;
}

bool clipFailed(const ClipItem &clip)
{
    return clip.renderStatus == u"failed"_s;
}

// Any status other than completed or failed counts as in preparation, so an unknown one also keeps
// the tab rendering and polling.
bool clipInPreparation(const ClipItem &clip)
{
    return !clipCompleted(clip) && !clipFailed(clip);
}
} // namespace

ClipsTabController::ClipsTabController(QObject *parent)
    : QObject(parent)
{
    setDesktopBackground(&DesktopBackground::instance());
    AuthBridgeEvents::followPerson(this, [this](const QString &id) { _currentUserId = id; });
}

ClipsTabController::~ClipsTabController()
{
    _open = false;
    _cancelPolling();
}

void ClipsTabController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void ClipsTabController::setRoom(const QVariantMap &room)
{
    _roomJson = room;
    try {
        _room = VideoRoom::fromJson(QJsonObject::fromVariantMap(room));
    } catch (const std::exception &error) {
        qCWarning(lcClipsTab) << "Unreadable room:" << error.what();
        // A room that cannot be read becomes a default one, so no fields of the previous room
        // linger; the page still reads back the map it set.
        _room = {};
    }
    Q_EMIT roomChanged();
}

void ClipsTabController::setVideoRoom(const VideoRoom &room)
{
    _room = room;
    _roomJson = room.toJson().toVariantMap();
    Q_EMIT roomChanged();
}

void ClipsTabController::setPartnerUserId(const QString &id)
{
    if (_partnerUserId == id)
        return;
    _partnerUserId = id;
    Q_EMIT roomChanged();
}

void ClipsTabController::setDesktopBackground(DesktopBackground *background)
{
    // Without this the former background's pauses would still reach the tab. Null is accepted and
    // leaves the tab without pause handling.
    if (_background)
        disconnect(_background, nullptr, this, nullptr);
    _background = background;
    if (_background)
        connect(_background, &DesktopBackground::pausedChanged, this, &ClipsTabController::_onPausedChanged);
}

QString ClipsTabController::stateName() const
{
    switch (_state) {
    case State::loading:
        return u"loading"_s;
    case State::generating:
        return u"generating"_s;
    case State::rendering:
        return u"rendering"_s;
    case State::ready:
        return u"ready"_s;
    case State::none:
        return u"none"_s;
    case State::error:
        return u"error"_s;
    }
    return {};
}

bool ClipsTabController::_awaitingMyConsent(const ClipItem &clip) const
{
    // The id is unknown until it has been read, and stored as empty when there is none. Both are
    // ruled out first, so a clip with an empty partner id cannot match.
    return clip.consentStatus == u"consent_pending"_s && _currentUserId && !_currentUserId->isEmpty()
           && clip.partnerUserId == *_currentUserId;
}

QVariantList ClipsTabController::clipRows() const
{
    QVariantList rows;
    for (const auto &clip : _clips) {
        const bool completed = clipCompleted(clip);
        // The caption falls back to the highlight reason, and the cast drops any fraction of a
        // second, so 12.9 shows as "12s". Sharing needs the partner's approval as well as a
        // finished render; playing needs the render and a video address, but no approval.
        rows.append(QVariantMap{
            {u"clipId"_s, clip.clipId},
            {u"caption"_s, clip.captionText.isEmpty() ? clip.highlightReason : clip.captionText},
            {u"thumbnailUrl"_s, clip.thumbnailUrl.value_or(QString())},
            {u"categoryChip"_s, u'#' + clip.category},
            {u"durationText"_s, QString::number(qint64(clip.durationS)) + u's'},
            {u"completed"_s, completed},
            {u"failed"_s, clipFailed(clip)},
            {u"inPreparation"_s, clipInPreparation(clip)},
            {u"awaitingMyConsent"_s, _awaitingMyConsent(clip)},
            {u"canShare"_s, completed && clip.consentStatus == u"approved"_s},
            {u"canPlay"_s, completed && clip.videoUrl.has_value() && !clip.videoUrl->isEmpty()},
        });
    }
    return rows;
}

std::optional<ClipItem> ClipsTabController::_clip(const QString &clipId) const
{
    for (const auto &clip : _clips) {
        if (clip.clipId == clipId)
            return clip;
    }
    return std::nullopt;
}

qint64 ClipsTabController::pollDelaySeconds(int pollCount)
{
    // After 0 polls this gives (0 + 1.0) * 10 = 10 s, after 1 it gives 15, after 3 it gives 25 and
    // after 4 it gives 30; 5 would give 35 and is clamped to 30.
    return std::clamp(qint64((pollCount * 1.5 / 3.0 + 1.0) * 10.0), qint64(10), qint64(30));
}

bool ClipsTabController::isPolling() const
{
    // The timer is single-shot, so this is false while a fired poll's reload is still waiting for
    // its answer.
    return _pollTimer && _pollTimer->isActive();
}

void ClipsTabController::_setState(State state)
{
    _state = state;
    Q_EMIT stateChanged();
}

void ClipsTabController::open()
{
    // Without services the tab stays unopened, so open() can be called again once they are set.
    if (_open || !_services)
        return;
    _open = true;
    QPointer<ClipsTabController> self(this);
    auto readUser = [](QPointer<ClipsTabController> self, AppServices *services) -> QCoro::Task<> {
        // Arguments are bound before the wait: a temporary in the awaited
        // expression itself is not safe with this compiler.
        auto userIdTask = services->preferences().getUserId();
        const auto userId = co_await std::move(userIdTask);
        if (!self || !self->_open)
            co_return;
        // This read runs beside the clip load and may end after it. The rows depend on the id
        // through "awaitingMyConsent", hence the signal even though the clips are the same.
        self->_currentUserId = userId.value_or(QString());
        Q_EMIT self->clipsChanged();
    };
    detach(readUser(self, _services.data()), lcClipsTab());
    detach(loadClips(), lcClipsTab());
}

void ClipsTabController::close()
{
    _open = false;
    _cancelPolling();
}

QCoro::Task<> ClipsTabController::loadClips()
{
    QPointer<ClipsTabController> self(this);
    if (!_services)
        co_return;
    if (!_open)
        co_return;
    // Only an error goes back to loading. A reload from a poll keeps the generating or rendering
    // state, so the page does not flicker at every poll.
    if (_state == State::error)
        _setState(State::loading);
    // Copied, because the room may be replaced during the wait and the analytics event has to name
    // the room that was asked for.
    const auto roomId = _room.roomId;
    auto responseTask = ClipService::instance().getClipsForRoom(roomId);
    const auto response = co_await std::move(responseTask);
    if (!self || !_open || response.reason() == ApiError::Reason::SignedOut)
        co_return;
    // A failure returns before _resolveState(), so no further poll is scheduled; from the error
    // state, retry() starts the loading again.
    if (!response.isSuccess() || !response.data()) {
        _errorMessage = response.errorMessage().value_or(u"Failed to load clips"_s);
        _setState(State::error);
        if (_services)
            _services->productAnalytics().trackError(_errorMessage, {{u"context"_s, u"session_detail_clips_tab"_s}});
        co_return;
    }
    _clips = *response.data();
    Q_EMIT clipsChanged();
    _resolveState();
    if (_services) {
        _services->productAnalytics().track(
            u"session_detail_clips_loaded"_s,
            {{u"room_id"_s, roomId}, {u"clip_count"_s, int(_clips.size())}, {u"state"_s, stateName()}});
    }
}

void ClipsTabController::_resolveState()
{
    if (_clips.isEmpty()) {
        // With no clips, a room of 59 s ends as none, while one of 60 s is generating and gets
        // polled.
        if (roomDurationSeconds(_room) < kShortestRoomSeconds) {
            _setState(State::none);
        } else {
            _setState(State::generating);
            _startPolling();
        }
        return;
    }
    // One clip in preparation outweighs the finished ones: two completed and one pending still
    // give rendering, and polling goes on.
    if (std::any_of(_clips.cbegin(), _clips.cend(), clipInPreparation)) {
        _setState(State::rendering);
        _startPolling();
        return;
    }
    const bool anyCompleted = std::any_of(_clips.cbegin(), _clips.cend(), clipCompleted);
    _setState(anyCompleted ? State::ready : State::none);
    _cancelPolling();
}

void ClipsTabController::_startPolling()
{
    // A reload can also come from retry() or the window's return, so a waiting timer is dropped
    // first; otherwise two poll chains would run side by side.
    _cancelPolling();
    // Set only when empty, so the time budget runs on across reloads instead of starting anew with
    // each poll.
    if (!_pollStartedAtMs && _services)
        _pollStartedAtMs = _services->clock().nowMs();
    _schedulePoll();
}

void ClipsTabController::_schedulePoll()
{
    if (!_open || !_services)
        return;
    _pollTimer = _services->clock().createTimer(this);
    _pollTimer->setSingleShot(true);
    connect(_pollTimer, &ClockTimer::timeout, this, &ClipsTabController::_onPollTimer);
    _pollTimer->start(pollDelaySeconds(_pollCount) * 1000);
}

void ClipsTabController::_cancelPolling()
{
    if (!_pollTimer)
        return;
    _pollTimer->stop();
    // Deletion is deferred because this can run inside the timer's own timeout, by way of
    // _onPollTimer() and _stopPolling().
    _pollTimer->deleteLater();
    _pollTimer = nullptr;
}

void ClipsTabController::_onPollTimer()
{
    if (!_open)
        return;
    // Counted before the check, so the 30th firing still reloads and the 31st stops.
    _pollCount += 1;
    if (_pollCount > kMaxPolls) {
        _stopPolling();
        return;
    }
    // The time limit is normally reached first. Leaving out request times, the polls fire at 10,
    // 25, 45, 70 and 100 s, then every 30 s; the eleventh at 280 s reloads, the twelfth at 310 s
    // stops. Whole seconds are compared, so 300.9 s still passes.
    if (_pollStartedAtMs && _services && (_services->clock().nowMs() - *_pollStartedAtMs) / 1000 > kPollBudgetSeconds) {
        _stopPolling();
        return;
    }
    detach(loadClips(), lcClipsTab());
}

void ClipsTabController::_stopPolling()
{
    _cancelPolling();
    // Clips still in preparation keep the rendering state, so the window's return can still reload
    // them after polling has ended.
    if (_clips.isEmpty())
        _setState(State::none);
}

void ClipsTabController::_onPausedChanged(bool paused)
{
    if (!_open)
        return;
    if (paused) {
        // The poll count and start time stay, so hidden time uses up the budget. After six minutes
        // away the return reloads once, and the next poll to fire stops the polling.
        _cancelPolling();
        return;
    }
    if (_state == State::generating || _state == State::rendering)
        detach(loadClips(), lcClipsTab());
}

void ClipsTabController::retry()
{
    if (!_open)
        return;
    // Both limits have to be reset: with either one left used up, the first poll would stop at
    // once.
    _pollCount = 0;
    _pollStartedAtMs.reset();
    detach(loadClips(), lcClipsTab());
}

void ClipsTabController::approve(const QString &clipId)
{
    if (_open)
        detach(handleConsent(clipId, true), lcClipsTab());
}

void ClipsTabController::decline(const QString &clipId)
{
    if (_open)
        detach(handleConsent(clipId, false), lcClipsTab());
}

QCoro::Task<> ClipsTabController::handleConsent(QString clipId, bool approved)
{
    QPointer<ClipsTabController> self(this);
    _services->productAnalytics().track(u"session_detail_clip_consent"_s,
                                        {{u"clip_id"_s, clipId}, {u"approved"_s, approved}});
    auto responseTask = ClipService::instance().updateConsent(clipId, approved);
    const auto response = co_await std::move(responseTask);
    if (!self || !_open || response.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (!response.isSuccess()) {
        Q_EMIT notice(u"Failed: "_s + response.errorMessage().value_or(QString()), u"error"_s);
        co_return;
    }
    const auto status = approved ? u"approved"_s : u"declined"_s;
    // The list is changed only after the server has accepted the answer. The clip is searched for
    // again by id, since a poll may have replaced the list during the wait.
    for (auto &clip : _clips) {
        if (clip.clipId == clipId)
            clip = clip.copyWith(status);
    }
    Q_EMIT clipsChanged();
    Q_EMIT notice(approved ? u"Clip approved!"_s : u"Clip declined"_s, approved ? u"success"_s : u"warning"_s);
}

void ClipsTabController::share(const QString &clipId)
{
    if (_open)
        detach(shareClip(clipId), lcClipsTab());
}

QCoro::Task<> ClipsTabController::shareClip(QString clipId)
{
    QPointer<ClipsTabController> self(this);
    // This is a copy, so it stays valid if a reload replaces the list while the request is under
    // way.
    const auto clip = _clip(clipId);
    if (!clip || !_services)
        co_return;
    _services->productAnalytics().track(u"session_detail_clip_share_tap"_s,
                                        {{u"clip_id"_s, clipId}, {u"category"_s, clip->category}});
    // The open tab is the caller: once it closes, nothing more is sent.
    QPointer<QObject> caller(this);
    if (!_open)
        caller = nullptr;
    auto outcomeTask = sendClipShareRequest(*_services, *clip, _partnerUserId, caller);
    const auto outcome = co_await std::move(outcomeTask);
    if (!self || !_open || !outcome)
        co_return;
    Q_EMIT notice(outcome->text, outcome->tone);
}

void ClipsTabController::play(const QString &clipId)
{
    const auto clip = _clip(clipId);
    // The same conditions as "canPlay", checked again because the list may have changed since the
    // page drew the row.
    if (!clip || !_services || !clipCompleted(*clip) || !clip->videoUrl || clip->videoUrl->isEmpty())
        return;
    _services->productAnalytics().track(
        u"session_detail_clip_play"_s,
        {{u"clip_id"_s, clipId}, {u"category"_s, clip->category}, {u"duration_s"_s, clip->durationS}});
    if (auto *navigator = _services->navigator())
        navigator->push(u"ClipPlayerScreen"_s, {{u"clip"_s, clip->toJson().toVariantMap()}});
}

} // namespace tovana

/*
 * Drives the call results screen: it holds the finished call's values, loads what belongs to them
 * and exposes both as texts, flags and lists for the view. The arguments and the services have to
 * be set before start(), which launches three independent loads: transcript, highlights and friend
 * status. Each load stores its result in a member and emits the matching change signal. User
 * actions run as detached coroutines in the same way, and after a suspension they check that the
 * controller still exists before touching it. Wording and rules come from the two stateless helper
 * classes, while this class keeps the state.
 */
#include "video_call_results_controller.h"

#include "results_cards.h"
#include "results_decisions.h"

#include "call/video_session_service.h"
#include "clips/clip_service.h"
#include "clips/clip_share_request.h"
#include "clips/clip_share_sender.h"
#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/network_failure.h"
#include "foundation/preferences.h"
#include "friends/friend_request_service.h"
#include "messages/dm_service.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

#include <algorithm>

// The category is also handed to detach() with each coroutine started here.
Q_LOGGING_CATEGORY(lcCallResults, "tovana.incall.results")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Keeps absent and empty apart: an invalid or null variant gives nullopt, while an empty string
// that was passed gives an empty text. Callers test the partner id for presence, so the difference
// matters.
std::optional<QString> presentText(const QVariant &value)
{
    const auto text = value.toString();
    return value.isValid() && !value.isNull() ? std::optional<QString>(text) : std::nullopt;
}

// Inverts sessionEndReasonName() by trying the listed reasons, so the names are defined in one
// place. A new reason has to be added to this list, or its name would be read as completed. A
// missing or unknown name is read as completed too.
SessionEndReason reasonNamed(const QString &name)
{
    for (auto reason : {SessionEndReason::completed, SessionEndReason::leftEarly, SessionEndReason::extended,
                        SessionEndReason::disconnected, SessionEndReason::error, SessionEndReason::safetyBan}) {
        if (sessionEndReasonName(reason) == name)
            return reason;
    }
    return SessionEndReason::completed;
}

} // namespace

VideoCallResultsController::VideoCallResultsController(QObject *parent)
    : QObject(parent)
{
}

// Takes a ready result instead of an argument map; start() still has to be called.
VideoCallResultsController::VideoCallResultsController(AppServices &services, VideoSessionResult result,
                                                       QObject *parent)
    : QObject(parent)
    , _services(&services)
    , _result(std::move(result))
{
}

VideoCallResultsController::~VideoCallResultsController() = default;

// Setting the services starts nothing by itself. start() does nothing while they are null and can
// be called again once they are there.
void VideoCallResultsController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

VideoSessionResult VideoCallResultsController::resultFromArguments(const QVariantMap &arguments)
{
    VideoSessionResult result;
    result.sessionId = arguments.value(u"sessionId"_s).toString();
    result.roomId = arguments.value(u"roomId"_s).toString();
    // A missing or unreadable length becomes 0 and a negative one is raised to 0, so the later
    // division into hours, minutes and seconds works on a value of zero or more.
    result.duration = std::chrono::milliseconds(qMax<qint64>(0, arguments.value(u"durationMs"_s).toLongLong()));
    result.reason = reasonNamed(arguments.value(u"endReason"_s).toString());
    result.participants = arguments.value(u"participants"_s).toStringList();
    result.endedAt = arguments.value(u"endedAt"_s).toDateTime();
    result.partnerId = presentText(arguments.value(u"partnerId"_s));
    result.partnerName = presentText(arguments.value(u"partnerName"_s));
    result.partnerBlocked = arguments.value(u"partnerBlocked"_s).toBool();
    return result;
}

void VideoCallResultsController::setArguments(const QVariantMap &arguments)
{
    _arguments = arguments;
    // The whole result is replaced, so a key left out of the new map falls back to its default
    // rather than keeping the old value. Do this before start(), whose loads read the room,
    // partner and length from here.
    _result = resultFromArguments(arguments);
    Q_EMIT argumentsChanged();
}

QString VideoCallResultsController::headline() const
{
    return ResultsDecisions::celebrationHeadline(_result);
}

QString VideoCallResultsController::avatarInitial() const
{
    return ResultsDecisions::avatarInitial(_result);
}

QString VideoCallResultsController::durationText() const
{
    return ResultsDecisions::durationFormatted(_result);
}

bool VideoCallResultsController::showPartnerSection() const
{
    return ResultsDecisions::isPartnerSectionEligible(_result);
}

QString VideoCallResultsController::addFriendLabel() const
{
    return ResultsDecisions::addFriendLabel(_result);
}

QString VideoCallResultsController::acceptRequestLabel() const
{
    return ResultsDecisions::acceptRequestLabel(_result);
}

QString VideoCallResultsController::blockedNote() const
{
    return ResultsDecisions::blockedNote(_result);
}

QString VideoCallResultsController::transcriptStatus() const
{
    return _transcriptData ? _transcriptData->status : QString();
}

int VideoCallResultsController::progressPercent() const
{
    // -1 stands for no known progress, which keeps it apart from a real 0. Known values are
    // limited to the percent range, so 120 is shown as 100.
    if (!_transcriptData || !_transcriptData->progressPercent)
        return -1;
    return int(std::clamp<qint64>(*_transcriptData->progressPercent, 0, 100));
}

bool VideoCallResultsController::canTalkToTovana() const
{
    return ResultsDecisions::canTalkAboutCall(_transcriptData);
}

QString VideoCallResultsController::sessionStatusText() const
{
    return ResultsCards::statusText(_result.reason);
}

QString VideoCallResultsController::endedAtText() const
{
    // An invalid end time gives an empty text instead of a formatted time that means nothing.
    return _result.endedAt.isValid() ? ResultsCards::formatTime(_result.endedAt) : QString();
}

QString VideoCallResultsController::loadingLine() const
{
    return ResultsCards::loadingLine(_transcriptData);
}

bool VideoCallResultsController::showUsuallyReady() const
{
    return ResultsCards::showsUsuallyReady(_transcriptData);
}

QString VideoCallResultsController::summaryText() const
{
    return _transcriptData && _transcriptData->summary ? *_transcriptData->summary : QString();
}

QVariantList VideoCallResultsController::insightCards() const
{
    // hasInsights() has to be asked first, because the transcript and its insights are both
    // dereferenced here.
    return hasInsights() ? ResultsCards::insightCards(*_transcriptData->insights) : QVariantList();
}

QString VideoCallResultsController::buildTovanaContext() const
{
    return ResultsDecisions::tovanaContext(durationText(), _transcriptData);
}

// Without services the event is dropped, so callers need no check of their own.
void VideoCallResultsController::track(const QString &event, const QVariantMap &properties) const
{
    if (_services)
        _services->productAnalytics().track(event, properties);
}

void VideoCallResultsController::setLoadingInsights(bool loading)
{
    if (_isLoadingInsights == loading)
        return;
    _isLoadingInsights = loading;
    Q_EMIT isLoadingInsightsChanged();
}

// Runs once per controller: the flag is set before any work, so a repeated call neither reports a
// second view nor loads again. The flag stays unset while services are missing, which leaves a
// later call free to start.
void VideoCallResultsController::start()
{
    if (_started || !_services)
        return;
    _started = true;
    const qint64 seconds = ResultsDecisions::wholeSeconds(_result);
    track(u"results_screen_viewed"_s, {{u"session_id"_s, _result.sessionId},
                                       {u"room_id"_s, _result.roomId},
                                       {u"duration_seconds"_s, seconds},
                                       {u"duration_bucket"_s, ResultsDecisions::durationBucket(seconds)},
                                       {u"end_reason"_s, sessionEndReasonName(_result.reason)},
                                       {u"has_partner"_s, _result.partnerId.has_value()}});
    // The three loads do not wait for one another, and one that fails leaves the other two
    // running.
    detach(_loadTranscriptData(), lcCallResults());
    detach(_loadHighlights(), lcCallResults());
    detach(_checkExistingFriendStatus(), lcCallResults());
}

// Sets a flag and cancels nothing; coroutines already waiting still resume and find out for
// themselves whether to go on.
void VideoCallResultsController::close()
{
    _closed = true;
}

QCoro::Task<> VideoCallResultsController::_loadTranscriptData()
{
    // A call under 60 whole seconds is not polled for: 59.9 seconds counts as 59 and ends here
    // with the too-short state, while 60 goes on to the poll.
    if (ResultsDecisions::wholeSeconds(_result) < ResultsDecisions::kShortestInsightCallSeconds) {
        _isTooShort = true;
        Q_EMIT isTooShortChanged();
        setLoadingInsights(false);
        co_return;
    }
    // The pointer turns null if the controller is destroyed during a wait. It has to be tested
    // before any member is read after co_await, since this would then dangle.
    QPointer<VideoCallResultsController> self(this);
    try {
        // Both callbacks capture the guarded pointer, not this, because the poll can call them
        // after the controller is gone. The first publishes intermediate states, so status and
        // progress move while waiting; the second reports whether the page still wants the answer.
        auto poll = VideoSessionService::instance().pollForTranscript(
            _result.roomId,
            [self](const VideoTranscriptData &state) {
                if (!self || !self->isShown())
                    return;
                self->_transcriptData = state;
                Q_EMIT self->transcriptChanged();
            },
            [self] { return self && self->isShown(); });
        const auto last = co_await std::move(poll);
        if (!self || !isShown())
            co_return;
        // The poll's final value replaces whatever the callback stored last, and loading ends
        // after it is in place, so the view does not leave the loading card before the data is
        // there.
        _transcriptData = last;
        Q_EMIT transcriptChanged();
        setLoadingInsights(false);
    } catch (const std::exception &e) {
        // Logging uses nothing from the controller, so it can come before the check that the
        // controller still exists.
        qCWarning(lcCallResults).noquote() << u"Error loading transcript: "_s + NetworkFailure::text(e);
        if (!self || !isShown())
            co_return;
        // The error text is set before loading ends, for the same reason as the data above. A
        // transcript state received earlier is kept.
        _insightsError = kInsightsErrorText;
        Q_EMIT insightsErrorChanged();
        setLoadingInsights(false);
    }
}

QCoro::Task<> VideoCallResultsController::_loadHighlights()
{
    QPointer<VideoCallResultsController> self(this);
    auto loading = ClipService::instance().getClipsForRoom(_result.roomId);
    const auto response = co_await std::move(loading);
    // A signed-out answer ends quietly, without the warning that other failures get below.
    if (!self || response.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (!response.isSuccess()) {
        // A failure goes to the log and not to the view: the highlights keep their value and no
        // signal is sent.
        qCWarning(lcCallResults).noquote()
            << u"Failed to load highlights: "_s + response.errorMessage().value_or(u"Unknown error"_s);
        co_return;
    }
    // Tested after the failure branch, so a failed load is logged even when the page has closed
    // meanwhile.
    if (!isShown())
        co_return;
    _highlights = response.data().value_or(QList<ClipItem>());
    Q_EMIT highlightsChanged();
}

QCoro::Task<> VideoCallResultsController::_checkExistingFriendStatus()
{
    // Without a partner id there is nobody to ask about, and for a blocked partner no friend state
    // is looked up.
    if (!_result.partnerId || _result.partnerBlocked)
        co_return;
    QPointer<VideoCallResultsController> self(this);
    auto &friends = FriendRequestService::of(*_services);
    const auto partnerId = *_result.partnerId;
    auto asking = friends.getRequestStatus(partnerId);
    const auto response = co_await std::move(asking);
    // The answer is nested: the outer value says that data came, the inner one whether there is a
    // status. Both must be present before the double dereference below.
    if (!self || !isShown() || !response.isSuccess() || !response.data() || !*response.data())
        co_return;
    switch (**response.data()) {
    case FriendRequestStatus::pending: {
        // Pending either way: the person's own request, or the partner's
        // waiting for the person's answer.
        auto reading = friends.getPendingRequests();
        // The awaited value itself is not used; the list is read from the service's own state
        // afterwards, so this wait has to come first.
        co_await std::move(reading);
        if (!self || !isShown())
            co_return;
        const auto &received = friends.pendingRequests().received;
        // Both conditions are needed: the list may hold requests from other people, and one from
        // this partner may already be settled.
        const auto theirs = std::find_if(received.cbegin(), received.cend(), [&](const FriendRequest &r) {
            return r.fromUserId == partnerId && r.status == FriendRequestStatus::pending;
        });
        if (theirs != received.cend()) {
            // Keeping the id is what makes acceptPartnerRequest() possible; it returns early
            // without one.
            _partnerRequestId = theirs->requestId;
            Q_EMIT partnerAskedChanged();
        } else {
            // With no pending request from the partner in the list, the pending status is taken as
            // the person's own, which also stops a second one from being sent.
            _friendRequestSent = true;
            Q_EMIT friendRequestSentChanged();
        }
        break;
    }
    case FriendRequestStatus::accepted:
        _setAlreadyFriends();
        break;
    // Both leave the flags as they were, so a new request can be sent.
    case FriendRequestStatus::declined:
    case FriendRequestStatus::expired:
        break;
    }
}

// The coroutine is detached because the caller gets no result; the outcome shows through flags and
// signals.
void VideoCallResultsController::sendFriendRequest()
{
    if (_services)
        detach(_sendFriendRequest(), lcCallResults());
}

QCoro::Task<> VideoCallResultsController::_sendFriendRequest()
{
    // Each of these states makes a request pointless: already sent, on its way, friends already,
    // or no partner to address.
    if (_friendRequestSent || _isSendingFriendRequest || _isAlreadyFriends || !_result.partnerId)
        co_return;
    // Marked at once, so a second tap meanwhile starts nothing.
    _isSendingFriendRequest = true;
    QPointer<VideoCallResultsController> self(this);
    Q_EMIT isSendingFriendRequestChanged();
    // A retry clears the earlier failure first, so the old error is not shown beside the new
    // attempt.
    if (_friendRequestFailed) {
        _friendRequestFailed = false;
        Q_EMIT friendRequestFailedChanged();
    }
    // The id and the bucket are kept in the coroutine, so the events before and after the wait
    // describe the same values even if new arguments are set meanwhile.
    const auto partnerId = *_result.partnerId;
    const auto bucket = ResultsDecisions::durationBucket(ResultsDecisions::wholeSeconds(_result));
    track(u"friend_request_tapped"_s, {{u"session_id"_s, _result.sessionId},
                                       {u"partner_id"_s, partnerId},
                                       {u"duration_bucket"_s, bucket},
                                       {u"end_reason"_s, sessionEndReasonName(_result.reason)}});
    auto sending = FriendRequestService::instance().sendRequest(partnerId, std::nullopt, u"results_screen"_s);
    const auto response = co_await std::move(sending);
    if (!self || !isShown())
        co_return;
    // The flag falls here but its signal follows at the end, once the outcome is stored. A
    // listener to that signal then sees sent, friends or failed together with it.
    _isSendingFriendRequest = false;
    if (response.reason() == ApiError::Reason::SignedOut) {
        Q_EMIT isSendingFriendRequestChanged();
        co_return;
    }
    if (response.isSuccess()) {
        // A request the partner had sent first makes the two friends at once.
        if (response.data() && response.data()->status == FriendRequestStatus::accepted) {
            _setAlreadyFriends();
        } else {
            _friendRequestSent = true;
            Q_EMIT friendRequestSentChanged();
        }
        track(u"friend_request_success"_s,
              {{u"session_id"_s, _result.sessionId}, {u"partner_id"_s, partnerId}, {u"duration_bucket"_s, bucket}});
    } else {
        // The sent flag stays false, so the check at the top lets the person try again.
        _friendRequestFailed = true;
        Q_EMIT friendRequestFailedChanged();
        track(u"friend_request_fail"_s, {{u"session_id"_s, _result.sessionId},
                                         {u"partner_id"_s, partnerId},
                                         {u"error"_s, response.errorMessage().value_or(u"Unknown error"_s)}});
    }
    Q_EMIT isSendingFriendRequestChanged();
}

// Safe to call repeatedly, since each signal goes out on a real change. A waiting partner request
// is dropped first, so by the time friendship is announced there is nothing left to accept.
void VideoCallResultsController::_setAlreadyFriends()
{
    if (_partnerRequestId) {
        _partnerRequestId.reset();
        Q_EMIT partnerAskedChanged();
    }
    if (!_isAlreadyFriends) {
        _isAlreadyFriends = true;
        Q_EMIT isAlreadyFriendsChanged();
    }
}

void VideoCallResultsController::acceptPartnerRequest()
{
    if (_services)
        detach(_acceptPartnerRequest(), lcCallResults());
}

QCoro::Task<> VideoCallResultsController::_acceptPartnerRequest()
{
    // Shares the sending flag with sendFriendRequest(), so accepting and sending cannot overlap.
    if (!_partnerRequestId || _isSendingFriendRequest || _isAlreadyFriends)
        co_return;
    _isSendingFriendRequest = true;
    QPointer<VideoCallResultsController> self(this);
    Q_EMIT isSendingFriendRequestChanged();
    // Copied because _setAlreadyFriends() resets the member.
    const auto requestId = *_partnerRequestId;
    track(u"friend_request_accept_tapped"_s,
          {{u"request_id"_s, requestId}, {u"from_user_id"_s, _result.partnerId.value_or(QString())}});
    auto accepting = FriendRequestService::of(*_services).acceptRequest(requestId);
    const auto response = co_await std::move(accepting);
    if (!self || !isShown())
        co_return;
    // On failure the stored request id remains, so the person can accept again. Being signed out
    // shows no message here.
    _isSendingFriendRequest = false;
    if (response.isSuccess())
        _setAlreadyFriends();
    else if (response.reason() != ApiError::Reason::SignedOut)
        Q_EMIT snackBarRequested(response.errorMessage().value_or(u"Couldn't accept the request"_s), u"error"_s, 4000);
    Q_EMIT isSendingFriendRequestChanged();
}

void VideoCallResultsController::findSomeoneNew()
{
    track(u"find_new_tapped"_s,
          {{u"session_id"_s, _result.sessionId},
           {u"duration_bucket"_s, ResultsDecisions::durationBucket(ResultsDecisions::wholeSeconds(_result))},
           {u"end_reason"_s, sessionEndReasonName(_result.reason)},
           {u"sent_friend_request"_s, _friendRequestSent}});
    // The result goes out before leaveScreen() changes the page stack; this value is what tells
    // this way of closing apart from done(), which sends an empty one.
    Q_EMIT closeRequested(kFindNewResult);
    leaveScreen();
}

void VideoCallResultsController::talkToTovana()
{
    track(u"talk_to_tovana_about_conversation"_s,
          {{u"session_id"_s, _result.sessionId},
           {u"room_id"_s, _result.roomId},
           {u"has_transcript"_s, _transcriptData && _transcriptData->isCompleted()}});
    // Opens the chat with the text built from the call and the transcript so far, without emitting
    // closeRequested or calling leaveScreen().
    AppNavigatorHelpers::instance().toChatHomeWrapper(buildTovanaContext());
}

// The tiles keep the order and number of _highlights, because sendClipShareRequest() uses a tile's
// position as an index into that list. Filtering or sorting here alone would send the wrong clip.
QVariantList VideoCallResultsController::highlightTiles() const
{
    QVariantList tiles;
    for (const auto &clip : _highlights) {
        tiles.append(QVariantMap{{u"caption"_s, ClipShareRequest::displayCaption(clip)},
                                 {u"subtitle"_s, ClipShareRequest::subtitle(clip)},
                                 {u"thumbnailUrl"_s, clip.thumbnailUrl.value_or(QString())}});
    }
    return tiles;
}

// The index comes from the view, so it is checked against the current list. The coroutine takes
// the clip by value and keeps its own copy, even if the highlights are replaced while it waits.
void VideoCallResultsController::sendClipShareRequest(int index)
{
    if (_services && index >= 0 && index < _highlights.size())
        detach(_sendClipShareRequest(_highlights.at(index)), lcCallResults());
}

QCoro::Task<> VideoCallResultsController::_sendClipShareRequest(ClipItem clip)
{
    QPointer<VideoCallResultsController> self(this);
    auto readingUser = _services->preferences().getUserId();
    const auto ownUserId = co_await std::move(readingUser);
    if (!self)
        co_return;
    // Three outcomes follow: no target ends quietly, ownAnswer records the person's own consent,
    // and otherwise another user is asked by direct message. The own id has to be read first, as
    // both calls here depend on it.
    const auto target = ClipShareRequest::target(clip, ownUserId,
                                                 ResultsDecisions::clipSharePartner(_result, ownUserId));
    if (!target)
        co_return;
    const auto requester = _services->preferences().getName();
    if (!isShown())
        co_return;
    // The picker closes once a target is known and before the network calls, so their outcome is
    // reported by snack bar.
    Q_EMIT clipPickerCloseRequested();
    if (target->ownAnswer) {
        auto approving = ClipService::instance().updateConsent(clip.clipId, true);
        const auto approved = co_await std::move(approving);
        if (!self || !isShown() || approved.reason() == ApiError::Reason::SignedOut)
            co_return;
        if (approved.isSuccess())
            Q_EMIT snackBarRequested(ClipShareRequest::kOwnApproval, u"success"_s, 4000);
        else
            Q_EMIT snackBarRequested(ClipShareRequest::kOwnApprovalFailed, u"error"_s, 4000);
        co_return;
    }
    auto opening = DMService::instance().getOrCreateDirectChannel(target->askUserId);
    const auto channel = co_await std::move(opening);
    // The page being closed does not stop the work here: once the channel is there, the request is
    // still sent. Visibility matters just for the error message below.
    if (!self || channel.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (!channel.isSuccess() || !channel.data()) {
        if (isShown()) {
            Q_EMIT snackBarRequested(u"Could not reach your partner: "_s
                                         + channel.errorMessage().value_or(u"Unknown error"_s),
                                     u"error"_s, 4000);
        }
        co_return;
    }
    const auto content = clipShareRequestContent(clip, requester);
    auto sending = DMService::instance().sendMessage(channel.data()->channelId, content);
    const auto sent = co_await std::move(sending);
    // By now the message has been attempted, so a closed page merely means that its outcome is not
    // announced.
    if (!self || !isShown() || sent.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (!sent.isSuccess()) {
        Q_EMIT snackBarRequested(u"Failed to send clip request: "_s + sent.errorMessage().value_or(u"Unknown error"_s),
                                 u"error"_s, 4000);
        co_return;
    }
    Q_EMIT snackBarRequested(u"Clip sharing request sent! Waiting for partner approval."_s, u"brand"_s, 4000);
}

// Closes with an empty result, so nothing further is asked of whoever receives it.
void VideoCallResultsController::done()
{
    Q_EMIT closeRequested(QString());
    leaveScreen();
}

void VideoCallResultsController::leaveScreen()
{
    auto &navigator = AppNavigator::instance();
    // The exit is settled from the page names before the first pop, since popping changes the list
    // it is based on.
    const auto exit = ResultsDecisions::leave(navigator.pageNames());
    if (exit.toHome) {
        // Taken when popping would leave no page; opening the chat home replaces the pops, so the
        // two must not both run.
        AppNavigatorHelpers::instance().toChatHomeWrapper();
        return;
    }
    for (int i = 0; i < exit.pops; ++i)
        navigator.pop();
}

} // namespace tovana

/*
 * Connects the friends screen's view to the shared services and shapes their data into rows.
 * setServices must come first, then start, which runs _initialize: the account and the blocked ids
 * are read before the friends, requests and suggestions load side by side. Friends are read from
 * FriendRequestService on each access, while _takePending copies the requests into _requests so
 * that samples can be added. Answers to a request look it up by id, run as detached coroutines and
 * reload on success. Each coroutine holds a QPointer to this object and checks it after waiting,
 * because the screen can close meanwhile.
 */
#include "friends_screen_controller.h"

#include "contact_suggestions.h"
#include "friend_search.h"
#include "friends/user_report.h"
#include "friends_rules.h"

#include "foundation/auth_bridge.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/report_type.h"
#include "foundation/toast_hub.h"
#include "foundation/user_api_service.h"
#include "friends/friend_request_service.h"
#include "messages/dm_service.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/key_value_store.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFriendsScreen, "tovana.friends.screen")

using namespace Qt::StringLiterals;

namespace tovana {

FriendsScreenController::FriendsScreenController(QObject *parent)
    : QObject(parent)
{
    // Ids arriving here and the one _initialize reads go to the same field, which _takePending
    // uses as the test account's own side of the samples.
    AuthBridgeEvents::followPerson(this, [this](const QString &id) { _currentUserId = id; });
}

FriendsScreenController::~FriendsScreenController() = default;

void FriendsScreenController::setServices(AppServices *services)
{
    // The parts are built once, so only the first services object is taken. _services is a
    // QPointer and turns null when its object is destroyed; the test of _search still stops a
    // second set of parts and connections then.
    if (_services == services || !services || _search)
        return;
    _services = services;
    _search = new FriendSearch(*services, this);
    _contacts = new ContactSuggestions(*services, this);
    // The friend list is the service's: an accept, a removal anywhere or a
    // newer list shows here at once.
    auto &friends = FriendRequestService::of(*services);
    connect(&friends, &FriendRequestService::friendsChanged, this, &FriendsScreenController::friendsChanged);
    // So are the requests: what any load or answer brings shows here.
    connect(&friends, &FriendRequestService::pendingRequestsChanged, this, [this] {
        // The copy in _requests must be renewed first, since _markSeenAfterDelay takes its ids
        // from there.
        _takePending();
        if (_shown)
            detach(_markSeenAfterDelay(), lcFriendsScreen());
    });
    // The provider may have been handed in before the services, when there was no part to take it.
    if (_pendingProvider)
        _contacts->setProvider(_pendingProvider);
    emit partsChanged();
}

void FriendsScreenController::setContactsProvider(DeviceContactsProvider *provider)
{
    _pendingProvider = provider;
    if (_contacts)
        _contacts->setProvider(provider);
}

void FriendsScreenController::setInitialTab(int tab)
{
    if (_initialTab == tab)
        return;
    _initialTab = tab;
    // After start the person may have switched tabs, so a later initial tab is stored but doesn't
    // move the current one. Any value but 1 means tab 0.
    if (!_started)
        _currentTab = tab == 1 ? 1 : 0;
    emit tabChanged();
}

void FriendsScreenController::setCurrentTab(int tab)
{
    // Reduced before the comparison, so 7 while tab 0 is open counts as no change and emits
    // nothing.
    tab = tab == 1 ? 1 : 0;
    if (_currentTab == tab)
        return;
    _currentTab = tab;
    emit tabChanged();
}

void FriendsScreenController::setShown(bool shown)
{
    if (_shown == shown)
        return;
    _shown = shown;
    emit shownChanged();
    // Before start only the flag is kept, and start() follows the lists if it is set.
    if (!_started)
        return;
    auto &friends = FriendRequestService::of(*_services);
    if (_shown) {
        friends.follow(this);
        // Back in front: whatever happened meanwhile shows now.
        detach(friends.reload(), lcFriendsScreen());
    } else {
        friends.unfollow(this);
    }
}

void FriendsScreenController::componentComplete()
{
    // QML calls this once the object's initial properties are set, so the required services are in
    // by now.
    start();
}

void FriendsScreenController::start()
{
    // Without services _started stays false, so a later call can still start the screen; once
    // started, further calls do nothing.
    if (_started || !_services)
        return;
    _started = true;
    if (_shown)
        FriendRequestService::of(*_services).follow(this);
    detach(_initialize(), lcFriendsScreen());
}

QCoro::Task<> FriendsScreenController::_initialize()
{
    QPointer<FriendsScreenController> self(this);
    auto &preferences = _services->preferences();
    const auto email = preferences.getEmail().value_or(QString());
    const auto userId = co_await preferences.getUserId();
    if (!self)
        co_return;
    const auto testAccounts =
        _services->settingsStore().getStringList(QLatin1StringView(kTestAccountsKey)).value_or(QStringList());
    // This flag and the user id must be set before loadRequests runs, because _takePending reads
    // both to decide whether samples are added and whose they are.
    _isTestAccount = FriendsRules::isTestAccount(email, testAccounts);
    _currentUserId = userId.value_or(QString());
    UserApiService users;
    const auto blocked = co_await users.getBlockedUserIDs();
    if (!self)
        co_return;
    // A failed reply leaves the set unchanged and the loads below still run. The set is filled in
    // this one place; refresh() doesn't read it again.
    if (blocked && blocked->isSuccess() && blocked->data())
        _blockedIds = *blocked->data();
    detach(loadFriends(), lcFriendsScreen());
    detach(loadRequests(), lcFriendsScreen());
    detach(_contacts->load(), lcFriendsScreen());
}

QCoro::Task<> FriendsScreenController::loadFriends()
{
    QPointer<FriendsScreenController> self(this);
    // Numbers the loads so that only the newest lowers the flag: if load 1 answers after load 2
    // has begun, 1 differs from 2 and the flag stays up until load 2 is back. The reply itself
    // isn't used here, since friends() reads the service's list.
    const auto load = ++_friendLoads;
    _loadingFriends = true;
    emit friendsChanged();
    auto call = FriendRequestService::of(*_services).getFriends();
    co_await std::move(call);
    if (!self)
        co_return;
    if (load == _friendLoads)
        _loadingFriends = false;
    emit friendsChanged();
}

void FriendsScreenController::_takePending()
{
    // Overwrites the copy, samples included, so they are merged in again each time. Their times
    // are worked out from the present moment: the first sample has 44 hours left after every call.
    _requests = FriendRequestService::of(*_services).pendingRequests();
    if (_isTestAccount)
        FriendsRules::mergeSamples(_requests, FriendsRules::sampleRequests(_currentUserId, _services->clock().nowMs()));
    emit requestsChanged();
}

QCoro::Task<> FriendsScreenController::loadRequests()
{
    QPointer<FriendsScreenController> self(this);
    const auto load = ++_requestLoads;
    _loadingRequests = true;
    emit requestsChanged();
    // Captures this, so it may run only after the self check.
    const auto finish = [this, load] {
        if (load == _requestLoads)
            _loadingRequests = false;
        emit requestsChanged();
    };
    const auto stored = _services->preferences().getSeenFriendRequestIds();
    const auto response = co_await FriendRequestService::of(*_services).getPendingRequests();
    if (!self)
        co_return;
    // When signed out, the rows and the seen ids stay as they are and only the loading state is
    // settled.
    if (response.reason() == ApiError::Reason::SignedOut) {
        finish();
        co_return;
    }
    // United, not assigned: ids that _markSeenAfterDelay added during the wait are missing from
    // the stored list, which was read before it.
    _seenIds.unite(stored);
    // The service keeps the newest list; a slower older reply changed nothing there.
    _takePending();
    finish();
    if (response.isSuccess() && response.data())
        co_await _markSeenAfterDelay();
}

QCoro::Task<> FriendsScreenController::_markSeenAfterDelay()
{
    QPointer<FriendsScreenController> self(this);
    co_await _services->clock().sleep(kSeenDelayMs);
    if (!self)
        co_return;
    auto seen = _seenIds;
    // The list is read after the delay, so a request that came in during those two seconds is
    // marked too. Overlapping runs add the same ids to a set and end with the same result.
    for (const auto &request : std::as_const(_requests.received))
        seen.insert(request.requestId);
    _services->preferences().saveSeenFriendRequestIds(seen.values());
    _seenIds = seen;
    emit requestsChanged();
}

QVariantList FriendsScreenController::friends() const
{
    // The view may ask before it has handed the services in.
    if (!_services)
        return {};
    QVariantList rows;
    for (const auto &info : FriendRequestService::of(*_services).friends())
        rows.append(friendRow(info));
    return rows;
}

QVariantMap FriendsScreenController::_requestRow(const FriendRequest &request, bool received) const
{
    const bool pending = request.status == FriendRequestStatus::pending;
    const auto userId = received ? request.fromUserId : request.toUserId;
    // Only received requests are checked against the blocked ids. A blocked sender loses name and
    // avatar in the row but keeps the user id.
    const bool blocked = received && _blockedIds.contains(userId);
    // Stays empty for a received request that is no longer pending; a sent one shows when it was
    // answered, or when it was created if no answer time is known.
    QString subtitle;
    if (pending)
        subtitle = received ? request.timeRemainingFormatted()
                            : u"Waiting for response • "_s + request.timeRemainingFormatted();
    else if (!received)
        subtitle = FriendsRules::relativeDate(request.respondedAt.value_or(request.createdAt),
                                              _services ? _services->clock().now() : QDateTime::currentDateTimeUtc());
    const auto chip = FriendsRules::statusChip(request.status);
    // Six hours are 21,600,000 ms. The comparison below is strict: a pending request with exactly
    // that left isn't urgent, one with a millisecond less is.
    constexpr qint64 urgentMs = 6LL * 3600 * 1000;
    return {{u"requestId"_s, request.requestId},
            {u"userId"_s, userId},
            {u"name"_s, blocked ? u"Blocked User"_s : (received ? request.fromUserName : request.toUserName)},
            {u"avatar"_s,
             blocked ? QString() : (received ? request.fromUserAvatar : request.toUserAvatar).value_or(QString())},
            {u"pending"_s, pending},
            {u"blocked"_s, blocked},
            {u"unseen"_s, received && pending && !_seenIds.contains(request.requestId)},
            {u"subtitle"_s, subtitle},
            {u"urgent"_s, pending && request.timeRemainingMs() < urgentMs},
            {u"chipLabel"_s, chip.value(u"label"_s)},
            {u"chipTone"_s, chip.value(u"tone"_s)}};
}

QVariantList FriendsScreenController::receivedRequests() const
{
    QVariantList rows;
    for (const auto &request : _requests.received)
        rows.append(_requestRow(request, true));
    return rows;
}

QVariantList FriendsScreenController::sentRequests() const
{
    QVariantList rows;
    for (const auto &request : _requests.sent) {
        if (request.status != FriendRequestStatus::accepted)
            rows.append(_requestRow(request, false));
    }
    return rows;
}

int FriendsScreenController::pendingReceivedCount() const
{
    int count = 0;
    for (const auto &request : _requests.received)
        count += request.status == FriendRequestStatus::pending ? 1 : 0;
    return count;
}

int FriendsScreenController::requestsCount() const
{
    // Received requests count in any state, sent ones as the view lists them: three received and
    // four sent with one accepted give 3 + 3 = 6.
    return int(_requests.received.size() + sentRequests().size());
}

void FriendsScreenController::refresh()
{
    if (!_services)
        return;
    detach(loadFriends(), lcFriendsScreen());
    detach(loadRequests(), lcFriendsScreen());
    detach(_contacts->load(), lcFriendsScreen());
}

// Returns a copy, so the caller's request survives _takePending replacing the lists while an
// answer is on its way.
std::optional<FriendRequest> FriendsScreenController::_request(const QString &requestId) const
{
    for (const auto *list : {&_requests.received, &_requests.sent}) {
        for (const auto &request : *list) {
            if (request.requestId == requestId)
                return request;
        }
    }
    return std::nullopt;
}

void FriendsScreenController::accept(const QString &requestId)
{
    if (const auto request = _request(requestId); request && _services)
        detach(_accept(*request), lcFriendsScreen());
}

QCoro::Task<> FriendsScreenController::_accept(FriendRequest request)
{
    QPointer<FriendsScreenController> self(this);
    _services->productAnalytics().track(u"friend_request_accept_tapped"_s, {{u"request_id"_s, request.requestId},
                                                                            {u"from_user_id"_s, request.fromUserId}});
    const auto response = co_await FriendRequestService::of(*_services).acceptRequest(request.requestId);
    if (!self || response.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (response.isSuccess()) {
        _services->toastHub().showSnackBar(request.fromUserName + u" is now your friend!"_s, ToastHub::Type::Success);
        // An accepted request changes the friends as well as the requests, so both are loaded
        // again; _decline reloads the requests alone.
        detach(loadFriends(), lcFriendsScreen());
        detach(loadRequests(), lcFriendsScreen());
    } else {
        _services->toastHub().showSnackBar(response.errorMessage().value_or(u"Failed to accept request"_s),
                                           ToastHub::Type::Error);
    }
}

void FriendsScreenController::decline(const QString &requestId)
{
    if (const auto request = _request(requestId); request && _services)
        detach(_decline(*request), lcFriendsScreen());
}

QCoro::Task<> FriendsScreenController::_decline(FriendRequest request)
{
    QPointer<FriendsScreenController> self(this);
    _services->productAnalytics().track(u"friend_request_decline_tapped"_s, {{u"request_id"_s, request.requestId},
                                                                             {u"from_user_id"_s, request.fromUserId}});
    const auto response = co_await FriendRequestService::of(*_services).declineRequest(request.requestId);
    if (!self || response.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (response.isSuccess()) {
        _services->toastHub().showSnackBar(u"Request declined."_s, ToastHub::Type::Info);
        detach(loadRequests(), lcFriendsScreen());
    } else {
        _services->toastHub().showSnackBar(response.errorMessage().value_or(u"Failed to decline request"_s),
                                           ToastHub::Type::Error);
    }
}

void FriendsScreenController::cancelRequest(const QString &requestId)
{
    if (const auto request = _request(requestId); request && _services)
        detach(_cancel(*request), lcFriendsScreen());
}

void FriendsScreenController::_setBusy(bool busy)
{
    // Cancel and report share this flag; an unchanged value emits nothing.
    if (_busy == busy)
        return;
    _busy = busy;
    emit busyChanged();
}

QCoro::Task<> FriendsScreenController::_cancel(FriendRequest request)
{
    QPointer<FriendsScreenController> self(this);
    _services->productAnalytics().track(u"friend_request_cancel_tapped"_s,
                                        {{u"request_id"_s, request.requestId}, {u"to_user_id"_s, request.toUserId}});
    _setBusy(true);
    const auto response = co_await FriendRequestService::of(*_services).cancelRequest(request.requestId);
    if (!self)
        co_return;
    // Lowered before the signed-out return, otherwise the progress dialog would stay open.
    _setBusy(false);
    if (response.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (response.isSuccess()) {
        _services->toastHub().showSnackBar(u"Request cancelled."_s, ToastHub::Type::Info);
        detach(loadRequests(), lcFriendsScreen());
    } else {
        _services->toastHub().showSnackBar(response.errorMessage().value_or(u"Failed to cancel request"_s),
                                           ToastHub::Type::Error);
    }
}

void FriendsScreenController::submitReport(const QString &userId, const QString &reason, const QString &description)
{
    // Answers with the signal even when nothing can be sent, so a dialog waiting for the result
    // gets one.
    if (!_services || userId.isEmpty()) {
        emit reportFinished(false, u"Failed to submit report"_s);
        return;
    }
    detach(_report(userId, reason, description.trimmed()), lcFriendsScreen());
}

QCoro::Task<> FriendsScreenController::_report(QString userId, QString reason, QString description)
{
    QPointer<FriendsScreenController> self(this);
    const ReportType type = reportTypeNamed(reason);
    _services->productAnalytics().track(u"user_reported"_s, {{u"reported_user_id"_s, userId},
                                                             {u"report_type"_s, reportTypeText(type)},
                                                             {u"source"_s, u"friends_screen"_s}});
    _setBusy(true);
    auto submitting = submitUserReport(*_services, userId, type, description);
    const auto outcome = co_await std::move(submitting);
    if (!self)
        co_return;
    _setBusy(false);
    if (outcome.sent) {
        emit reportFinished(true, QString());
        co_return;
    }
    // The dialog and the snack bar get the same text; a success shows no snack bar from here.
    const auto text = outcome.signedOut ? u"Please log in to report users"_s : outcome.failure;
    emit reportFinished(false, text);
    _services->toastHub().showSnackBar(text, ToastHub::Type::Error);
}

void FriendsScreenController::openProfile(const QString &userId)
{
    auto *navigator = _services ? _services->navigator() : nullptr;
    for (const auto &info : FriendRequestService::of(*_services).friends()) {
        if (info.userId != userId || !navigator)
            continue;
        // Online state, favourite and bio are fixed values here, not taken from the friend.
        const QVariantMap contact{{u"name"_s, info.displayName()}, {u"avatar"_s, info.avatarUrl.value_or(QString())},
                                  {u"user_id"_s, info.userId},     {u"isOnline"_s, false},
                                  {u"isFavorite"_s, false},        {u"bio"_s, QString()}};
        navigator->push(u"ContactProfileScreen"_s, {{u"contact"_s, contact}});
        return;
    }
}

void FriendsScreenController::openChat(const QString &userId)
{
    for (const auto &info : FriendRequestService::of(*_services).friends()) {
        // An id that isn't in the friend list opens nothing; the empty test keeps a friend entry
        // without an id from matching an empty argument.
        if (info.userId == userId && !userId.isEmpty()) {
            detach(_openChat(info), lcFriendsScreen());
            return;
        }
    }
}

QCoro::Task<> FriendsScreenController::_openChat(FriendInfo info)
{
    QPointer<FriendsScreenController> self(this);
    std::optional<DMChannel> channel;
    const auto response = co_await DMService::instance().getOrCreateDirectChannel(info.userId);
    if (!self)
        co_return;
    if (response.isSuccess() && response.data())
        channel = *response.data();
    // The chat opens even when no channel came back: channelId then carries the friend's user id,
    // and channelArn is an invalid QVariant.
    if (auto *navigator = _services->navigator()) {
        navigator->push(u"DmChatScreen"_s, {{u"channelId"_s, channel ? channel->channelId : info.userId},
                                            {u"contactName"_s, info.displayName()},
                                            {u"contactAvatar"_s, info.avatarUrl.value_or(QString())},
                                            {u"isOnline"_s, false},
                                            {u"channelArn"_s, channel ? QVariant(channel->channelArn) : QVariant()},
                                            {u"isGroup"_s, false},
                                            {u"otherUserId"_s, info.userId}});
    }
}

void FriendsScreenController::back()
{
    // The result is the number of pending received requests, samples included for a test account.
    // Without a navigator nothing happens.
    if (auto *navigator = _services ? _services->navigator() : nullptr)
        navigator->popWithResult(pendingReceivedCount());
}

} // namespace tovana

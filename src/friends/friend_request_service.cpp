/*
 * Talks to the backend's friendship endpoints and keeps the friend list and the pending requests
 * that screens read. The overloads without a token fetch the stored one and pass it to their
 * namesakes that take a token. Answers reach the kept lists through _setFriends and _setPending,
 * which signal when the content moved. Loads are numbered as they are asked for, and a change made
 * here raises the number an answer must beat, so late answers cannot undo it. While a screen
 * follows, a repeating timer reloads both lists. Code that resumes after an await checks a
 * QPointer before it touches the service.
 */
#include "friend_request_service.h"

#include "foundation/api_config.h"
#include "foundation/api_error.h"
#include "foundation/check_connectivity.h"
#include "foundation/json_read.h"
#include "foundation/network_failure.h"
#include "foundation/path_segment.h"
#include "foundation/request_pipeline.h"
#include "foundation/signed_in_request.h"
#include "foundation/token_provider.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/service_parts.h"

#include <QJsonDocument>
#include <QPointer>
#include <QStringList>

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcFriendRequests, "tovana.friends")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Nothing for a body that does not parse, an empty one included, and for JSON of another shape:
// "[]" gives nothing, "{}" gives an empty object.
std::optional<QJsonObject> decodeObject(const QByteArray &body)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A send counts with any 2xx; 429 is the backend's limit on requests.
enum class SendRefusal { RateLimited, Other };
constexpr StatusCases<SendRefusal, 1> kSendRefusals{{{{429, SendRefusal::RateLimited}}}, SendRefusal::Other};

// The failure of a refused send: its text, and whether it is the weekly limit.
ApiResponse<FriendRequest> refusedSend(int status, const QByteArray &body)
{
    const auto object = decodeObject(body);
    if (kSendRefusals.of(status) == SendRefusal::RateLimited) {
        // The flag must be the JSON value true; 1 or "true" does not count. A 429 with
        // {"weekly_limit_exceeded": true, "weekly_requests_limit": 3} reads "You've used all 3
        // friend requests this week", and one without a readable limit says 5. A 429 with no flag,
        // or whose body is not an object, gets the general text below, without the WeeklyLimit
        // reason.
        if (object && object->value(u"weekly_limit_exceeded"_s) == QJsonValue(true)) {
            const auto limit = JsonRead::integer(*object, u"weekly_requests_limit"_s).value_or(5);
            return ApiResponse<FriendRequest>::error(
                u"You've used all %1 friend requests this week. Resets Monday!"_s.arg(limit),
                ApiError::Reason::WeeklyLimit);
        }
        return ApiResponse<FriendRequest>::error(u"Too many requests. Please try again later."_s);
    }
    if (object) {
        // The backend's own words come first when the body holds them. A 503 with an HTML page
        // decodes to nothing and ends as "Error 503".
        if (const auto error = JsonRead::presentTextForm(object->value(u"error"_s)))
            return ApiResponse<FriendRequest>::error(*error);
    }
    return ApiResponse<FriendRequest>::error(u"Error %1"_s.arg(status));
}
} // namespace

FriendRequestService::FriendRequestService(Clock &clock)
    : _friendList(new FriendListModel(this))
    , _followPoll(clock.createTimer(this))
{
    // The timer repeats but is not started here: follow() starts it for the first screen.
    _followPoll->setSingleShot(false);
    connect(_followPoll, &ClockTimer::timeout, this, [this] {
        // A QPointer turns null when its object is deleted, so a screen destroyed without
        // unfollow() drops out here, and the poll stops at the next tick if it was the last one.
        _followers.removeIf([](const QPointer<QObject> &follower) { return !follower; });
        if (_followers.isEmpty()) {
            _followPoll->stop();
            return;
        }
        // A round still on its way is not asked for twice.
        if (_reloads == 0)
            detach(reload(), lcFriendRequests());
    });
}

FriendRequestService &FriendRequestService::of(const PlatformServices &services)
{
    // The constructor is private, so std::make_unique could not reach it; the lambda, being inside
    // a member, can.
    return ServiceParts(services).get<FriendRequestService>(
        [&services] { return std::unique_ptr<FriendRequestService>(new FriendRequestService(services.clock())); });
}

void FriendRequestService::follow(QObject *screen)
{
    // Dead entries go first, then a null screen or one already listed is ignored. A screen is
    // therefore held once however often it calls follow(), and a single unfollow() ends it. A
    // later screen joins the running rhythm without restarting the timer.
    _followers.removeIf([](const QPointer<QObject> &follower) { return !follower; });
    if (!screen || _followers.contains(screen))
        return;
    _followers.append(screen);
    // The screen's own first load reads both lists; the rounds follow it.
    if (!_followPoll->isActive())
        _followPoll->start(kFollowPollMs);
}

void FriendRequestService::unfollow(QObject *screen)
{
    // Safe to call for a screen that never followed, or with null: then it merely clears out the
    // dead entries.
    _followers.removeIf([screen](const QPointer<QObject> &follower) { return !follower || follower == screen; });
    if (_followers.isEmpty())
        _followPoll->stop();
}

QCoro::Task<> FriendRequestService::reload()
{
    QPointer self(this);
    // A count rather than a flag, because a reload asked for by a screen can overlap one from the
    // timer. With two under way it goes 2, 1, 0, and ticks are skipped until the last has ended.
    ++_reloads;
    // Both start before either is awaited.
    auto pending = getPendingRequests();
    // A QCoro task runs as soon as it is called, up to its first suspension, so the two requests
    // overlap instead of queueing. Their responses are discarded here, since each call has already
    // stored its list.
    auto friends = getFriends();
    co_await std::move(pending);
    co_await std::move(friends);
    if (self)
        --_reloads;
}

FriendRequestService &FriendRequestService::instance()
{
    return of(PlatformServices::current());
}

bool FriendRequestService::isFriend(const QString &userId) const
{
    return std::any_of(_friends.cbegin(), _friends.cend(), [&](const FriendInfo &f) { return f.userId == userId; });
}

// The parameters are taken by value because the coroutine can outlive the caller's arguments;
// references could dangle after the first co_await.
QCoro::Task<ApiResponse<FriendRequest>> FriendRequestService::sendRequest(QString toUserId, QString token,
                                                                          std::optional<QString> message,
                                                                          std::optional<QString> source)
{
    QPointer self(this);
    qCDebug(lcFriendRequests).noquote() << u"FriendRequestService: sending a request to %1 (source: %2)"_s.arg(
        toUserId, source.value_or(u"none"_s));
    // Connectivity is checked before the token, so an offline caller with an expired token is told
    // about the connection.
    if (!co_await CheckConnectivity::isNetworkConnected())
        co_return ApiResponse<FriendRequest>::error(u"No Internet Connection"_s);
    if (isTokenExpired(token))
        co_return ApiResponse<FriendRequest>::error(u"Token expired"_s);

    QJsonObject body{{u"to_user_id"_s, toUserId}};
    // An absent option leaves its key out of the body altogether, while an empty string that was
    // given is still sent.
    if (message)
        body.insert(u"message"_s, *message);
    if (source)
        body.insert(u"source"_s, *source);
    // Whatever raises a std::exception in here, from building the request to reading the answer,
    // is logged and ends in the general text after the catch, which keeps exceptions from the
    // caller. Refusals by status return earlier with their own text.
    try {
        ApiRequest request{"POST", ApiConfig::urlFor(u"/friend-request/send"_s), getAuthHeaders(token),
                           QJsonDocument(body).toJson(QJsonDocument::Compact)};
        auto sending = RequestPipeline::send(std::move(request), RetryPolicy::single(kSendTimeoutMs));
        const auto response = co_await std::move(sending);
        if (!StatusTable::anySuccess().accepts(response.statusCode))
            co_return refusedSend(response.statusCode, response.body);
        const auto object = decodeObject(response.body);
        if (!object)
            throw FormatException(u"the answer is not a JSON object"_s);
        auto sent = FriendRequest::fromJson(*object);
        // The lists are updated from the request before it is moved into the response. If the
        // service is gone by now, the caller still gets the answer.
        if (self)
            _sent(toUserId, sent);
        co_return ApiResponse<FriendRequest>::success(std::move(sent));
    } catch (const std::exception &e) {
        qCDebug(lcFriendRequests).noquote() << u"FriendRequestService: send failed: "_s + QString::fromUtf8(e.what());
    }
    co_return ApiResponse<FriendRequest>::error(u"An error occurred. Please try again."_s);
}

// Brings the kept lists in line with the answer to a send. A pending request joins the sent list
// unless its id is there already; an accepted one clears the other person's request and may add a
// friend. With any other status the lists keep their content, but older pending loads are still
// ruled out.
void FriendRequestService::_sent(const QString &toUserId, const FriendRequest &request)
{
    auto pending = _pending;
    if (request.status == FriendRequestStatus::pending) {
        // The person's new request waits in their sent list from now on.
        if (std::none_of(pending.sent.cbegin(), pending.sent.cend(),
                         [&](const FriendRequest &r) { return r.requestId == request.requestId; }))
            pending.sent.append(request);
    } else if (request.status == FriendRequestStatus::accepted) {
        // The other had asked first: the answer is their request, accepted,
        // and the two are friends.
        pending.received.removeIf(
            [&](const FriendRequest &r) { return r.requestId == request.requestId || r.fromUserId == toUserId; });
        // Tells which side of the request describes the other person. If user B had asked first,
        // the answer to a send to B has B as its sender, so B's name and avatar are in the from
        // fields; otherwise they are in the to fields.
        const bool theirs = request.fromUserId == toUserId;
        // Before the first friend list there is nothing to add to: _setFriends would mark a list
        // holding this one person as known. The isFriend check prevents a second row for the same
        // user.
        if (_friendsKnown && !isFriend(toUserId)) {
            FriendInfo info;
            info.userId = toUserId;
            // A request carries one name per person, so it goes into firstName whole and lastName
            // stays empty.
            info.firstName = theirs ? request.fromUserName : request.toUserName;
            info.avatarUrl = theirs ? request.fromUserAvatar : request.toUserAvatar;
            auto friends = _friends;
            friends.append(info);
            // Must come before _setFriends, which emits friendsChanged: a slot that asks for a new
            // list in reply would otherwise have its load ruled out too.
            _friendsChangedHere();
            _setFriends(std::move(friends));
        }
    }
    // With four pending loads asked for so far, this sets the mark to 4: an answer to load 4 is
    // dropped, and load 5 counts. It precedes _setPending for the same reason as with the friends,
    // since that call may signal.
    _pendingChangedHere();
    _setPending(std::move(pending));
}

QCoro::Task<ApiResponse<std::optional<FriendRequestStatus>>> FriendRequestService::getRequestStatus(QString otherUserId,
                                                                                                    QString token)
{
    using Result = std::optional<FriendRequestStatus>;
    const auto segment = PathSegment::encode(otherUserId);
    if (!segment)
        co_return ApiResponse<Result>::error(u"Invalid user id"_s);
    auto call = get<Result>(
        u"friend-request/status/"_s + *segment,
        [](const QJsonObject &json) -> Result {
            // No readable status means there is no request, which is a success holding nothing. A
            // status text that is not recognised comes back as pending, by
            // friendRequestStatusFromString.
            const auto status = JsonRead::text(json, u"status"_s);
            if (!status)
                return std::nullopt;
            return friendRequestStatusFromString(*status);
        },
        token);
    co_return co_await std::move(call);
}

QCoro::Task<ApiResponse<FriendsListResponse>> FriendRequestService::getFriends(QString token)
{
    QPointer self(this);
    // The number is taken when the list is asked for, not when it arrives. If load 2 arrives
    // before load 1, the mark becomes 2 and load 1 is not shown. If load 2 fails, the mark stays
    // put and load 1 still counts.
    const auto load = ++_friendLoads;
    auto call = get<FriendsListResponse>(u"friends"_s, &FriendsListResponse::fromJson, token);
    auto response = co_await std::move(call);
    // A slower list asked for earlier never undoes a newer one.
    if (self && response.isSuccess() && response.data() && load > _shownFriendLoad) {
        _shownFriendLoad = load;
        _setFriends(response.data()->friends);
    }
    co_return response;
}

QCoro::Task<ApiResponse<FriendRequestsResponse>> FriendRequestService::getPendingRequests(QString token)
{
    QPointer self(this);
    const auto load = ++_pendingLoads;
    auto call = get<FriendRequestsResponse>(u"friend-requests"_s, &FriendRequestsResponse::fromJson, token);
    // A list that is dropped below is still returned to its caller; it just leaves the kept one
    // untouched.
    auto response = co_await std::move(call);
    // A list asked for before a newer one, or before a change made here,
    // would bring back what has been answered since.
    if (!self || !response.isSuccess() || !response.data() || load <= _shownPendingLoad)
        co_return response;
    _shownPendingLoad = load;
    // One of the person's own requests left the list: the other side
    // answered it, and an accept made a friend.
    const auto &sent = response.data()->sent;
    // Compares the kept sent list with the new one, so it has to run before _setPending overwrites
    // the former. A request that was pending and is now missing or has another status counts as
    // answered. One cancelled here does not, because _answer has already taken it off the kept
    // list.
    const bool answered = std::any_of(_pending.sent.cbegin(), _pending.sent.cend(), [&](const FriendRequest &was) {
        return was.status == FriendRequestStatus::pending
               && std::none_of(sent.cbegin(), sent.cend(), [&](const FriendRequest &now) {
                      return now.requestId == was.requestId && now.status == FriendRequestStatus::pending;
                  });
    });
    _setPending(*response.data());
    // Without a known friend list there is none to bring up to date. The caller's response waits
    // for this second load, whose own outcome is not reported.
    if (answered && _friendsKnown) {
        auto reload = getFriends(token);
        co_await std::move(reload);
    }
    co_return response;
}

QCoro::Task<ApiResponse<FriendRequest>> FriendRequestService::acceptRequest(QString requestId, QString token)
{
    return _answer(u"accept"_s, std::move(requestId), std::move(token));
}

QCoro::Task<ApiResponse<FriendRequest>> FriendRequestService::declineRequest(QString requestId, QString token)
{
    return _answer(u"decline"_s, std::move(requestId), std::move(token));
}

QCoro::Task<ApiResponse<FriendRequest>> FriendRequestService::cancelRequest(QString requestId, QString token)
{
    return _answer(u"cancel"_s, std::move(requestId), std::move(token));
}

// Shared by accept, decline and cancel, which differ in the verb: "accept" with id 42 posts an
// empty object to friend-request/accept/42. The kept lists change after a success and stay as they
// are on a failure.
QCoro::Task<ApiResponse<FriendRequest>> FriendRequestService::_answer(QString verb, QString requestId, QString token)
{
    const auto segment = PathSegment::encode(requestId);
    if (!segment)
        co_return ApiResponse<FriendRequest>::error(u"Invalid request id"_s);
    auto call = post<FriendRequest>(u"friend-request/%1/%2"_s.arg(verb, *segment), QJsonObject(),
                                    &FriendRequest::fromJson, token);
    QPointer self(this);
    auto response = co_await std::move(call);
    if (self && response.isSuccess()) {
        // An accepted sender is a friend from now on.
        const auto received = std::find_if(_pending.received.cbegin(), _pending.received.cend(),
                                           [&](const FriendRequest &r) { return r.requestId == requestId; });
        // The answered request is looked up in the kept list, because its sender's details are
        // needed for the new row; this has to happen before the request is removed below. If it is
        // not in that list, no friend is added here.
        if (verb == u"accept"_s && received != _pending.received.cend()
            && std::none_of(_friends.cbegin(), _friends.cend(),
                            [&](const FriendInfo &f) { return f.userId == received->fromUserId; })) {
            FriendInfo info;
            info.userId = received->fromUserId;
            info.firstName = received->fromUserName;
            info.avatarUrl = received->fromUserAvatar;
            auto friends = _friends;
            friends.append(info);
            _friendsChangedHere();
            _setFriends(std::move(friends));
        }
        // The answered request leaves the pending lists.
        _pendingChangedHere();
        // The id is taken out of both lists, so the same code serves a received request that was
        // answered and a sent one that was cancelled.
        auto pending = _pending;
        const auto answered = [&](const FriendRequest &r) { return r.requestId == requestId; };
        pending.received.removeIf(answered);
        pending.sent.removeIf(answered);
        _setPending(std::move(pending));
    }
    co_return response;
}

QCoro::Task<ApiResponse<bool>> FriendRequestService::removeFriend(QString friendUserId, QString token)
{
    const auto segment = PathSegment::encode(friendUserId);
    if (!segment)
        co_return ApiResponse<bool>::error(u"Invalid user id"_s);
    QPointer self(this);
    auto call = deleteRequest<bool>(
        u"friends/"_s + *segment, [](const QJsonObject &json) { return json.value(u"success"_s) == QJsonValue(true); },
        token);
    auto response = co_await std::move(call);
    // A success whose data is false means the backend did not confirm the removal, and the friend
    // stays in the list.
    if (self && response.isSuccess() && response.data().value_or(false)) {
        auto friends = _friends;
        friends.removeIf([&](const FriendInfo &f) { return f.userId == friendUserId; });
        _friendsChangedHere();
        _setFriends(std::move(friends));
    }
    co_return response;
}

// Common path of the overloads without a token. Passing this along ties the call to the service's
// lifetime.
template<typename T, typename Call>
QCoro::Task<ApiResponse<T>> FriendRequestService::_signedIn(Call call)
{
    return withSignedInToken<T>(TokenProvider::instance(), std::move(call), this);
}

QCoro::Task<ApiResponse<FriendRequest>> FriendRequestService::sendRequest(QString toUserId,
                                                                          std::optional<QString> message,
                                                                          std::optional<QString> source)
{
    // This overload is not a coroutine, so its parameters end when it returns. The lambda holds
    // copies for whenever the token is there; the overloads below do the same.
    return _signedIn<FriendRequest>([this, toUserId, message, source](const QString &token) {
        return sendRequest(toUserId, token, message, source);
    });
}

QCoro::Task<ApiResponse<std::optional<FriendRequestStatus>>> FriendRequestService::getRequestStatus(QString otherUserId)
{
    return _signedIn<std::optional<FriendRequestStatus>>(
        [this, otherUserId](const QString &token) { return getRequestStatus(otherUserId, token); });
}

QCoro::Task<ApiResponse<FriendsListResponse>> FriendRequestService::getFriends()
{
    return _signedIn<FriendsListResponse>([this](const QString &token) { return getFriends(token); });
}

QCoro::Task<ApiResponse<FriendRequestsResponse>> FriendRequestService::getPendingRequests()
{
    return _signedIn<FriendRequestsResponse>([this](const QString &token) { return getPendingRequests(token); });
}

QCoro::Task<ApiResponse<FriendRequest>> FriendRequestService::acceptRequest(QString requestId)
{
    return _signedIn<FriendRequest>(
        [this, requestId](const QString &token) { return acceptRequest(requestId, token); });
}

QCoro::Task<ApiResponse<FriendRequest>> FriendRequestService::declineRequest(QString requestId)
{
    return _signedIn<FriendRequest>(
        [this, requestId](const QString &token) { return declineRequest(requestId, token); });
}

QCoro::Task<ApiResponse<FriendRequest>> FriendRequestService::cancelRequest(QString requestId)
{
    return _signedIn<FriendRequest>(
        [this, requestId](const QString &token) { return cancelRequest(requestId, token); });
}

QCoro::Task<ApiResponse<bool>> FriendRequestService::removeFriend(QString friendUserId)
{
    return _signedIn<bool>([this, friendUserId](const QString &token) { return removeFriend(friendUserId, token); });
}

// Counts by status rather than by list size, since the received list can also hold requests that
// are no longer pending.
int FriendRequestService::pendingReceivedCount() const
{
    return int(std::count_if(_pending.received.cbegin(), _pending.received.cend(),
                             [](const FriendRequest &r) { return r.status == FriendRequestStatus::pending; }));
}

// Raising the marks first makes answers still on their way count as outdated, so a load begun
// before the sign-out cannot refill the lists.
void FriendRequestService::forgetPendingRequests()
{
    _pendingChangedHere();
    _setPending({});
    _friendsChangedHere();
    _setFriends({});
    // Has to come last: _setFriends sets the flag to true even for an empty list.
    _friendsKnown = false;
}

void FriendRequestService::_setFriends(QList<FriendInfo> friends)
{
    // One key per friend, in list order, so a changed name, avatar or order counts as a move as
    // much as an added or removed person. The line breaks keep neighbouring fields from running
    // together. A missing avatar and an empty one compare equal.
    const auto ids = [](const QList<FriendInfo> &list) {
        QStringList out;
        for (const auto &info : list)
            out.append(info.userId + u'\n' + info.displayName() + u'\n' + info.avatarUrl.value_or(QString()));
        return out;
    };
    _friendsKnown = true;
    const bool moved = ids(friends) != ids(_friends);
    // The new list is in place before the model and the signal go out, so a slot that calls
    // friends() reads the new rows. An unmoved list is stored as well, without a signal, which
    // spares the views a refresh at each poll.
    _friends = std::move(friends);
    if (moved) {
        _friendList->apply(_friends);
        Q_EMIT friendsChanged();
    }
}

void FriendRequestService::_setPending(FriendRequestsResponse pending)
{
    // The keys cover id and status; another difference, such as the message, is stored without a
    // signal. The "|" closes each list, so a request changing sides is noticed: r1 received gives
    // r1, |, | while r1 sent gives |, r1, |.
    const auto ids = [](const FriendRequestsResponse &r) {
        QStringList out;
        for (const auto &list : {r.received, r.sent}) {
            for (const auto &request : list)
                out.append(request.requestId + friendRequestStatusText(request.status));
            out.append(u"|"_s);
        }
        return out;
    };
    const bool moved = ids(pending) != ids(_pending);
    _pending = std::move(pending);
    if (moved)
        Q_EMIT pendingRequestsChanged();
}

} // namespace tovana

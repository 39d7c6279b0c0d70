#pragma once

#include "friend_list_model.h"
#include "friend_request.h"

#include "foundation/api_response.h"
#include "foundation/base_api_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace tovana {

class Clock;
class ClockTimer;
class PlatformServices;

// The client of the backend's friendship endpoints. Every call returns an
// ApiResponse and never raises, takes the bearer token the caller passes
// and does not refresh an expired one ("Token expired"). Sending a request
// is one attempt of at most 30 seconds with its own answers to a rate
// limit; the other calls follow the base's schedule and texts.
//
// Ids that go into a path (user, request) must stay one segment: one that
// could leave it is refused ("Invalid user id", "Invalid request id")
// before anything is sent.
//
// The pending requests: the last list getPendingRequests received is kept
// (pendingRequests(), pendingReceivedCount()) and pendingRequestsChanged
// tells when it moved, also when an accept, decline or cancel took one off.
// The friend list: the one every screen shows, each root's service keeping
// it (of(services)); screens read it rather than keep a copy. It is the last
// list getFriends received, changed at once by this client's accept and
// removal (a list asked for before such a change is dropped when it comes),
// and fetched anew when a pending list shows that someone answered one of the
// person's own requests. friendsChanged tells when it moved; friendList()
// holds the same rows for the views.
//
// A request the person sent joins the sent list at once. A pending list asked
// for before this client's own change (a send, an answer) is dropped when it
// comes, as is one older than a list already shown.
//
// The other side's changes (a request sent to the person, an answer to one
// of theirs, a removal) reach the client only by asking: while a shown screen
// follows the lists (follow()), both are read again every kFollowPollMs on
// the Clock; reload() reads both at once, the screens' Refresh.
//
// A sign-out (AuthBridgeEvents::cleared, wired by whoever owns the instance)
// calls forgetPendingRequests(), which forgets the friend list too.
class FriendRequestService : public QObject, public BaseApiService
{
    Q_OBJECT
public:
    static constexpr qint64 kSendTimeoutMs = 30'000;
    static constexpr qint64 kFollowPollMs = 5'000;

    // The service of the root a screen was handed: every screen of that
    // root shares its lists.
    static FriendRequestService &of(const PlatformServices &services);
    // The current root's, for code not handed a root yet.
    static FriendRequestService &instance();

    QCoro::Task<ApiResponse<FriendRequest>> sendRequest(QString toUserId, QString token,
                                                        std::optional<QString> message = std::nullopt,
                                                        std::optional<QString> source = std::nullopt);
    // Nothing as data when there is no request between the two people.
    QCoro::Task<ApiResponse<std::optional<FriendRequestStatus>>> getRequestStatus(QString otherUserId, QString token);
    QCoro::Task<ApiResponse<FriendsListResponse>> getFriends(QString token);
    QCoro::Task<ApiResponse<FriendRequestsResponse>> getPendingRequests(QString token);
    // Each answers with the request as it now stands.
    QCoro::Task<ApiResponse<FriendRequest>> acceptRequest(QString requestId, QString token);
    QCoro::Task<ApiResponse<FriendRequest>> declineRequest(QString requestId, QString token);
    QCoro::Task<ApiResponse<FriendRequest>> cancelRequest(QString requestId, QString token);
    // True only when the backend confirmed ("success": true); the call can
    // succeed with false.
    QCoro::Task<ApiResponse<bool>> removeFriend(QString friendUserId, QString token);

    // The same calls for the signed-in person, with the stored token; without
    // one nothing is sent and the answer is the SignedOut failure.
    QCoro::Task<ApiResponse<FriendRequest>> sendRequest(QString toUserId, std::optional<QString> message,
                                                        std::optional<QString> source);
    QCoro::Task<ApiResponse<std::optional<FriendRequestStatus>>> getRequestStatus(QString otherUserId);
    QCoro::Task<ApiResponse<FriendsListResponse>> getFriends();
    QCoro::Task<ApiResponse<FriendRequestsResponse>> getPendingRequests();
    QCoro::Task<ApiResponse<FriendRequest>> acceptRequest(QString requestId);
    QCoro::Task<ApiResponse<FriendRequest>> declineRequest(QString requestId);
    QCoro::Task<ApiResponse<FriendRequest>> cancelRequest(QString requestId);
    QCoro::Task<ApiResponse<bool>> removeFriend(QString friendUserId);

    // The pending requests as last received; empty before the first list.
    [[nodiscard]] const FriendRequestsResponse &pendingRequests() const { return _pending; }
    // Requests other people sent the person that still wait for an answer.
    [[nodiscard]] int pendingReceivedCount() const;
    void forgetPendingRequests();

    // The friend list as last known; empty before the first list.
    [[nodiscard]] const QList<FriendInfo> &friends() const { return _friends; }
    [[nodiscard]] bool friendsKnown() const { return _friendsKnown; }
    [[nodiscard]] bool isFriend(const QString &userId) const;
    [[nodiscard]] FriendListModel *friendList() const { return _friendList; }

    // A screen that shows the lists follows them while shown and stops when
    // hidden or gone (a follower deleted counts as gone); while anyone
    // follows, the lists are read every kFollowPollMs.
    void follow(QObject *screen);
    void unfollow(QObject *screen);
    [[nodiscard]] bool followed() const { return !_followers.isEmpty(); }
    // Both lists anew, side by side, with the stored token.
    QCoro::Task<> reload();

Q_SIGNALS:
    void pendingRequestsChanged();
    void friendsChanged();

private:
    explicit FriendRequestService(Clock &clock);

    QCoro::Task<ApiResponse<FriendRequest>> _answer(QString verb, QString requestId, QString token);
    // call(token) with the stored token, while this service is still there.
    template<typename T, typename Call>
    QCoro::Task<ApiResponse<T>> _signedIn(Call call);
    void _setPending(FriendRequestsResponse pending);
    void _setFriends(QList<FriendInfo> friends);
    // Lists asked for before now no longer count.
    void _friendsChangedHere() { _shownFriendLoad = _friendLoads; }
    void _pendingChangedHere() { _shownPendingLoad = _pendingLoads; }
    void _sent(const QString &toUserId, const FriendRequest &request);

    FriendRequestsResponse _pending;
    QList<FriendInfo> _friends;
    FriendListModel *_friendList = nullptr; // child
    bool _friendsKnown = false;
    quint64 _friendLoads = 0;
    quint64 _shownFriendLoad = 0;
    quint64 _pendingLoads = 0;
    quint64 _shownPendingLoad = 0;
    ClockTimer *_followPoll = nullptr; // child
    QList<QPointer<QObject>> _followers;
    int _reloads = 0;
};

} // namespace tovana

/*
 * Asks the backend for three figures of a profile page, each through a coroutine that answers a
 * number or nothing. Each one first gets a token from sendableToken and gives up without a request
 * when there is none. Nothing means unknown and is kept apart from zero, so a caller can leave its
 * old figure standing.
 */
#include "friend_counts.h"

#include "call/video_chat_api.h"
#include "foundation/token_provider.h"
#include "friends/friend_request_service.h"

#include <algorithm>

namespace tovana {

namespace {

// An empty stored token counts as none, so callers may dereference the result after one check.
QCoro::Task<std::optional<QString>> sendableToken()
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return token;
}

} // namespace

QCoro::Task<std::optional<int>> ServiceFriendCounts::pendingReceived()
{
    const auto token = co_await sendableToken();
    if (!token)
        co_return std::nullopt;
    const auto response = co_await FriendRequestService::instance().getPendingRequests(*token);
    if (!response.isSuccess() || !response.data())
        co_return std::nullopt;
    const auto &received = response.data()->received;
    // Only entries still pending count: three received requests of which two are pending give 2.
    co_return int(std::count_if(received.cbegin(), received.cend(), [](const FriendRequest &request) {
        return request.status == FriendRequestStatus::pending;
    }));
}

QCoro::Task<std::optional<int>> ServiceFriendCounts::friends()
{
    const auto token = co_await sendableToken();
    if (!token)
        co_return std::nullopt;
    const auto response = co_await FriendRequestService::instance().getFriends(*token);
    if (!response.isSuccess() || !response.data())
        co_return std::nullopt;
    co_return int(response.data()->count);
}

QCoro::Task<std::optional<qint64>> ServiceFriendCounts::successfulConnections()
{
    const auto token = co_await sendableToken();
    if (!token)
        co_return std::nullopt;
    // The client lives in the coroutine's frame, so it outlasts the request awaited below.
    VideoChatApi api;
    auto asking = api.getSuccessfulConnectionCount(*token);
    co_return co_await std::move(asking);
}

} // namespace tovana

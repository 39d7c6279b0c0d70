#include "friend_counts.h"

#include "call/video_chat_api.h"
#include "friends/friend_request_service.h"

#include <algorithm>

namespace tovana {

QCoro::Task<std::optional<int>> ServiceFriendCounts::pendingReceived(QString token)
{
    const auto response = co_await FriendRequestService::instance().getPendingRequests(token);
    if (!response.isSuccess() || !response.data())
        co_return std::nullopt;
    const auto &received = response.data()->received;
    co_return int(std::count_if(received.cbegin(), received.cend(), [](const FriendRequest &request) {
        return request.status == FriendRequestStatus::pending;
    }));
}

QCoro::Task<std::optional<int>> ServiceFriendCounts::friends(QString token)
{
    const auto response = co_await FriendRequestService::instance().getFriends(token);
    if (!response.isSuccess() || !response.data())
        co_return std::nullopt;
    co_return int(response.data()->count);
}

QCoro::Task<std::optional<qint64>> ServiceFriendCounts::successfulConnections(QString token)
{
    VideoChatApi api;
    auto asking = api.getSuccessfulConnectionCount(token);
    co_return co_await std::move(asking);
}

} // namespace tovana

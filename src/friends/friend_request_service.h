#pragma once

#include "friend_request.h"

#include "foundation/api_response.h"
#include "foundation/base_api_service.h"

#include <QCoroTask>

#include <optional>

namespace tovana {

// The client of the backend's friendship endpoints. One shared instance;
// every call returns an ApiResponse and never raises. Sending a request is
// one attempt of at most 30 seconds with its own answers to a rate limit;
// the other calls follow the base's schedule and texts.
class FriendRequestService : public BaseApiService
{
public:
    static constexpr qint64 kSendTimeoutMs = 30'000;

    static FriendRequestService &instance();

    QCoro::Task<ApiResponse<FriendRequest>> sendRequest(QString toUserId, QString token,
                                                        std::optional<QString> message = std::nullopt,
                                                        std::optional<QString> source = std::nullopt);
    // Nothing as data when there is no request between the two people.
    QCoro::Task<ApiResponse<std::optional<FriendRequestStatus>>> getRequestStatus(QString otherUserId, QString token);
    QCoro::Task<ApiResponse<FriendsListResponse>> getFriends(QString token);

private:
    FriendRequestService() = default;
};

} // namespace tovana

#pragma once

#include "friends/friend_request.h"

#include <QSet>
#include <QString>

namespace tovana {

// The ids of the person's friends.
[[nodiscard]] inline QSet<QString> friendIdSet(const QList<FriendInfo> &friends)
{
    QSet<QString> ids;
    for (const auto &person : friends)
        ids.insert(person.userId);
    return ids;
}

// Everyone with a request still pending in either direction: the people
// asked, and the people who asked (a received request counts as pending).
[[nodiscard]] inline QSet<QString> pendingIdSet(const FriendRequestsResponse &requests)
{
    QSet<QString> ids;
    for (const auto &request : requests.sent) {
        if (request.status == FriendRequestStatus::pending)
            ids.insert(request.toUserId);
    }
    for (const auto &request : requests.received) {
        if (request.status == FriendRequestStatus::pending)
            ids.insert(request.fromUserId);
    }
    return ids;
}

} // namespace tovana

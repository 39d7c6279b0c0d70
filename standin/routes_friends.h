#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace tovana::standin {

// Friendships and friend requests: sending a request (with a weekly limit),
// the request status between two people, the pending requests both ways,
// accepting, declining and cancelling one, the friend list and removing a
// friend. The demo account is friends with Ada.
class FriendsArea : public RouteArea
{
public:
    static constexpr qint64 kRequestLifetimeMs = 72LL * 3600 * 1000;

    explicit FriendsArea(StandinBackend &backend);

    int weeklyLimit = 5;
    QList<QJsonObject> requests;           // as sent to the clients
    QHash<QString, QSet<QString>> friends; // user id -> friends' ids

    void makeFriends(const QString &a, const QString &b);
    // For the running app: Sam has asked the demo account to be friends.
    void seedRequestFromSam();

private:
    [[nodiscard]] QString nameOf(const QString &userId) const;
    [[nodiscard]] QJsonObject friendJson(const QString &userId) const;

    StandinBackend &_backend;
};

} // namespace tovana::standin

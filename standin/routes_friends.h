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
    // For the running app's friends screen: the demo account has asked Priya,
    // and Rex, whom the demo account blocked, has asked the demo account.
    void seedRequestsBothWays();
    static constexpr auto kPriyaId = "7d9e1f3a-5b7c-4d8e-9f0a-1b2c3d4e5f6a";
    static constexpr auto kRexId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4e";
    // A pending request as the routes store it, made now.
    [[nodiscard]] QJsonObject pendingRequest(const QString &id, const QString &from, const QString &to) const;

private:
    [[nodiscard]] QString nameOf(const QString &userId) const;
    [[nodiscard]] QJsonObject friendJson(const QString &userId) const;

    StandinBackend &_backend;
};

} // namespace tovana::standin

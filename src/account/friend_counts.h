#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The figures the profile page asks the backend for: the two friend
// figures, and the calls the backend counted as successful connections
// (its intros). Each answers nothing when the backend could not tell, so
// the page keeps what it showed.
class FriendCounts
{
public:
    virtual ~FriendCounts() = default;
    // Received requests still pending.
    virtual QCoro::Task<std::optional<int>> pendingReceived(QString token) = 0;
    virtual QCoro::Task<std::optional<int>> friends(QString token) = 0;
    virtual QCoro::Task<std::optional<qint64>> successfulConnections(QString) { co_return std::nullopt; }
};

// The figures from the friends client.
class ServiceFriendCounts final : public FriendCounts
{
public:
    QCoro::Task<std::optional<int>> pendingReceived(QString token) override;
    QCoro::Task<std::optional<int>> friends(QString token) override;
    QCoro::Task<std::optional<qint64>> successfulConnections(QString token) override;
};

} // namespace tovana

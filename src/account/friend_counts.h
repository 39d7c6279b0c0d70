#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The figures the profile page asks the backend for: the two friend
// figures, and the calls the backend counted as successful connections
// (its intros). Each answers nothing when the backend could not tell, so
// the page keeps what it showed. Signed out, the backend cannot tell.
class FriendCounts
{
public:
    virtual ~FriendCounts() = default;
    // Received requests still pending.
    virtual QCoro::Task<std::optional<int>> pendingReceived() = 0;
    virtual QCoro::Task<std::optional<int>> friends() = 0;
    virtual QCoro::Task<std::optional<qint64>> successfulConnections() { co_return std::nullopt; }
};

// The figures from the friends client, asked with the stored token; none
// is asked when no token is stored.
class ServiceFriendCounts final : public FriendCounts
{
public:
    QCoro::Task<std::optional<int>> pendingReceived() override;
    QCoro::Task<std::optional<int>> friends() override;
    QCoro::Task<std::optional<qint64>> successfulConnections() override;
};

} // namespace tovana

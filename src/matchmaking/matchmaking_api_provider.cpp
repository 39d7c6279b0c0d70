#include "matchmaking_api_provider.h"

#include "matchmaking_api.h"

namespace tovana {

namespace {

// Answers nothing: a join without an installed client fails and is reported
// as such instead of crashing a screen made before start-up finished.
class NoMatchmakingApi final : public MatchmakingApi
{
public:
    QCoro::Task<std::optional<MatchmakingStatus>> joinMatchmaking(MatchmakingJoinRequest) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<MatchmakingStatus>> getMatchmakingStatus(QString) override { co_return std::nullopt; }
    QCoro::Task<bool> leaveMatchmaking(std::optional<QString>, QString, QString) override { co_return false; }
};

std::shared_ptr<MatchmakingApi> &installed()
{
    static std::shared_ptr<MatchmakingApi> api;
    return api;
}

} // namespace

MatchmakingApi *MatchmakingApiProvider::api()
{
    auto &a = installed();
    if (!a)
        a = std::make_shared<NoMatchmakingApi>();
    return a.get();
}

void MatchmakingApiProvider::install(std::shared_ptr<MatchmakingApi> api)
{
    installed() = std::move(api);
}

} // namespace tovana

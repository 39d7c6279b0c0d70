#pragma once

#include <memory>

namespace tovana {

class MatchmakingApi;

// The queue client screens of this library use when none is handed to them.
// The real client lives above this library; the app installs it at start-up.
class MatchmakingApiProvider
{
public:
    [[nodiscard]] static MatchmakingApi *api();
    static void install(std::shared_ptr<MatchmakingApi> api);
};

} // namespace tovana

#pragma once

namespace tovana {

// The outcome of one update check.
struct UpdateCheckResult
{
    bool hasUpdate = false;
};

} // namespace tovana

#pragma once

#include <QtGlobal>

namespace tovana {

// Which platform branch to take; the desktop build answers false to all three.
class PlatformChecker
{
public:
    [[nodiscard]] static constexpr bool isMacOS()
    {
#if defined(Q_OS_MACOS)
        return true;
#else
        return false;
#endif
    }
    [[nodiscard]] static constexpr bool isIOS()
    {
#if defined(Q_OS_IOS)
        return true;
#else
        return false;
#endif
    }
    [[nodiscard]] static constexpr bool isAndroid()
    {
#if defined(Q_OS_ANDROID)
        return true;
#else
        return false;
#endif
    }
};

} // namespace tovana

/*
 * Refuses push messaging on this platform: asking for options and initialising both throw
 * UnsupportedPlatformError.
 */
#include "push_messaging.h"

namespace tovana {

PushOptions PushOptions::currentPlatform()
{
    throw UnsupportedPlatformError("Push options have not been configured for windows.");
}

void PushMessaging::initialize(const PushOptions &)
{
    throw UnsupportedPlatformError("push messaging is not available on this platform");
}

} // namespace tovana

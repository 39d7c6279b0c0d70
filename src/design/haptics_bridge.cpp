/*
 * Forwards each impact request from QML straight to the matching platform haptics call.
 */
#include "haptics_bridge.h"

#include "platform/haptics.h"

namespace tovana {

void HapticsBridge::light()
{
    Haptics::light();
}

void HapticsBridge::medium()
{
    Haptics::medium();
}

void HapticsBridge::heavy()
{
    Haptics::heavy();
}

} // namespace tovana

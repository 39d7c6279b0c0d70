#pragma once

namespace tovana {

// The process-wide flag that a video chat flow is under way: it passes the
// camera between the screens of a match (the connect screen's preview waits
// while it is set).
void setVideoChatFlowActive(bool active);
[[nodiscard]] bool isVideoChatFlowActive();

} // namespace tovana

#pragma once

namespace tovana {

class AppServices;

// Makes the process's call service and the desktop's incoming-call panel
// and hands both to the root. The realtime socket's call events feed the
// panel: "incoming" rings it; "cancelled", "timed_out", "answered" and
// "declined" (the caller hung up, the backend gave up, or another device of
// this person took the call) end the ringing call of that id. Needs the
// socket on the root first (startMessagingSocket); init() runs with the root.
void startCallService(AppServices &services);

} // namespace tovana

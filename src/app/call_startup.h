#pragma once

#include <memory>

class QQuickWindow;

namespace tovana {

class AppServices;
class RelayMeetingPlatform;

// Makes the process's call service and the desktop's incoming-call panel
// and hands both to the root. The realtime socket's call events feed the
// panel: "incoming" rings it; "cancelled", "timed_out", "answered" and
// "declined" (the caller hung up, the backend gave up, or another device of
// this person took the call) end the ringing call of that id. Needs the
// socket on the root first (startMessagingSocket); init() runs with the root.
void startCallService(AppServices &services);

// Loads the call media (GStreamer, and on a fresh home its plugin registry)
// on a pool thread and makes the relay's engine with it: after the window's
// first frame when someone is signed in, else at the first sign-in, since
// only a signed-in person can meet anyone. A call that comes first makes
// the engine itself.
void loadCallMediaOnceSignedIn(QQuickWindow *window, std::weak_ptr<RelayMeetingPlatform> relay);

} // namespace tovana

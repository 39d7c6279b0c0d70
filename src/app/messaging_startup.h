#pragma once

namespace tovana {

class AppServices;

// Makes the process's realtime messaging socket, hands it to the root and
// keeps it with the person: it connects once a token is known (at start
// when someone is signed in, and after each sign-in or refresh), and a
// sign-out or another person signing in disconnects it, forgetting the
// token, the user ARN and any pending reconnect. Pending friend requests
// are forgotten at the same moment.
void startMessagingSocket(AppServices &services);

} // namespace tovana

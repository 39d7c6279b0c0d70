#pragma once

#include <QObject>

namespace tovana {

// Navigation that code below the screens asks for. The app frame's navigator
// listens and acts; services never hold a screen themselves.
class NavigationRequests : public QObject
{
    Q_OBJECT
public:
    static NavigationRequests &instance();

    // Opens the sign-in screen as the only route, clearing the whole stack.
    void requestSignIn();
    // A backend refused the token and no new one could be had; the screen
    // that holds the person's unsent words keeps them before sign-in.
    void reportSessionExpired();

Q_SIGNALS:
    void signInRequested();
    void sessionExpired();
};

} // namespace tovana

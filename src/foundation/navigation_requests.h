#pragma once

#include <QObject>

namespace tovana {

// Navigation that code below the screens asks for. The app frame's navigator
// listens and acts; services never hold a screen themselves.
class NavigationRequests : public QObject
{
    Q_OBJECT
public:
    // What the sign-in screen says when the backend ended the session.
    static inline const QString kSessionEndedText = QStringLiteral("Your session has ended, please sign in again");

    static NavigationRequests &instance();

    // The backend refused the session: opens the sign-in screen as the only
    // route, clearing the whole stack, with kSessionEndedText on it.
    void requestSignIn();
    // A backend refused the token and no new one could be had; the screen
    // that holds the person's unsent words keeps them before sign-in.
    void reportSessionExpired();

Q_SIGNALS:
    // Just before signInRequested: the screens about to close keep their
    // person's unsent words for that person's next sign-in.
    void sessionEnding();
    void signInRequested();
    void sessionExpired();
};

} // namespace tovana

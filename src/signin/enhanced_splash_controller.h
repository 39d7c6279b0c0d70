#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// The first screen's behaviour: after the entrance animation and a short
// pause it checks the stored session, lets the link receiver act on the
// launch link, and hands over to the post-sign-in gate (valid session) or
// replaces itself with the sign-in screen. It runs once.
class EnhancedSplashController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The view hands in the composition root (`services: AppServices`); built
    // in C++ without one, the controller takes the current root.
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool handedOver READ handedOver NOTIFY handedOverChanged)
public:
    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);

    static constexpr qint64 kAnimationMs = 2500;
    static constexpr qint64 kPauseMs = 500;

    using QObject::QObject;

    // The screen is shown: arms the 2500 ms delay.
    Q_INVOKABLE void start();

    // Runs after the delay: pause, session check, launch link, hand-over.
    QCoro::Task<> nextScreen();

    // Never raises; false sends the person to sign-in.
    static QCoro::Task<bool> _validateAuthSession(AppServices &services);
    // Stores the ID token, user id and e-mail from the identity session.
    // Never raises.
    static QCoro::Task<bool> _restoreCredentialsFromSession(AppServices &services);

    [[nodiscard]] bool handedOver() const { return _handedOver; }

Q_SIGNALS:
    void servicesChanged();
    void handedOverChanged();

private:
    QPointer<AppServices> _services = &AppServices::current();
    bool _started = false;
    bool _handedOver = false;
};

} // namespace tovana

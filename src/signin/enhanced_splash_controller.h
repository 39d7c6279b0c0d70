#pragma once

#include <QObject>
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
    Q_PROPERTY(bool handedOver READ handedOver NOTIFY handedOverChanged)
public:
    static constexpr qint64 kAnimationMs = 2500;
    static constexpr qint64 kPauseMs = 500;

    using QObject::QObject;

    // The screen is shown: arms the 2500 ms delay.
    Q_INVOKABLE void start();

    // Runs after the delay: pause, session check, launch link, hand-over.
    QCoro::Task<> nextScreen();

    // Never raises; false sends the person to sign-in.
    static QCoro::Task<bool> _validateAuthSession();
    // Stores the ID token, user id and e-mail from the identity session.
    // Never raises.
    static QCoro::Task<bool> _restoreCredentialsFromSession();

    [[nodiscard]] bool handedOver() const { return _handedOver; }

Q_SIGNALS:
    void handedOverChanged();

private:
    bool _started = false;
    bool _handedOver = false;
};

} // namespace tovana

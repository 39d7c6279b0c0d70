#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// The first screen until sign-in lands: after a short pause it lets the link
// receiver act on the launch link, then opens the home container (or the
// party lobby when a party join is pending) for a stored session, or the
// sign-in screen without one. A developer build run against the stand-in
// (TOVANA_STANDIN_SIGN_IN set) first signs the demo account in.
class SplashController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr qint64 kPauseMs = 500;

    using QObject::QObject;

    Q_INVOKABLE void start();
    QCoro::Task<> run();

    // The demo account's token from the stand-in, stored as the session.
    static QCoro::Task<bool> signInDemoAccount();
};

} // namespace tovana

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace tovana {

class AppServices;

// What follows a new account's confirmation: a clean store, the new person's
// session, their backend user record with any invite and referral, then the
// phone verification screen. It runs after a sign-up the service completed at
// once, and after the e-mail code confirmed one.
class AccountBootstrap
{
public:
    enum class Origin {
        // The sign-up needed no code: a plain sign-in that may need a further
        // step, which ends the bootstrap quietly.
        SignUpComplete,
        // The e-mail code confirmed the account: a live session of this
        // account is taken over, and a sign-in short of a session is an error.
        CodeConfirmed,
    };

    struct Request
    {
        Origin origin = Origin::CodeConfirmed;
        QString address;
        QString password;
        QString firstName;
        QString lastName;
        QString referralCode;
    };

    // Raises when the sign-in or the account's session fails; the backend
    // record, invite and referral steps only log. Opens phone verification
    // while `owner` lives.
    static QCoro::Task<> run(AppServices &services, QPointer<QObject> owner, Request request);
};

} // namespace tovana

#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

namespace tovana {

class AppServices;

class AuthFlowStatus;
class CodeVerification;
class EmailForm;
class SignInFlow;

// The sign-up side of the e-mail flow: an address that already has an
// account is sent back (or, still unconfirmed, gets a new code); a new one is
// created and confirmed by its e-mail code. A sign-up the service completes at
// once goes straight to the account bootstrap, and to a plain sign-in when
// that fails.
class SignUpFlow : public QObject
{
    Q_OBJECT
public:
    SignUpFlow(AppServices &services, EmailForm *form, AuthFlowStatus *status, CodeVerification *verification,
               SignInFlow *signIn, QObject *parent = nullptr);

    QCoro::Task<> signUp();

private:
    AppServices *_services; // the root the flow was built with; outlives it
    QPointer<EmailForm> _form;
    QPointer<AuthFlowStatus> _status;
    QPointer<CodeVerification> _verification;
    QPointer<SignInFlow> _signIn;
};

} // namespace tovana

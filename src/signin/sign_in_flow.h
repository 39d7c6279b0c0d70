#pragma once

#include "auth_mode.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoroTask>

namespace tovana {

class AppServices;

class AuthFlowStatus;
class CodeVerification;
class EmailForm;

// The sign-in side of the e-mail flow: the e-mail step's account lookup that
// picks the next step, the password sign-in with its session and user id,
// and biometric unlock of a remembered address. A live session is taken over
// only when it is the typed account's.
class SignInFlow : public QObject
{
    Q_OBJECT
public:
    SignInFlow(AppServices &services, EmailForm *form, AuthFlowStatus *status, CodeVerification *verification,
               QObject *parent = nullptr);

    // The e-mail step's submit: the field is judged, then the lookup runs.
    QCoro::Task<> submitEmail();
    QCoro::Task<> lookUp(QString email);
    // The password step's submit.
    QCoro::Task<> signIn();

    [[nodiscard]] bool biometricAvailable() const { return _biometricAvailable; }
    QCoro::Task<> checkBiometricAvailability();
    QCoro::Task<> biometricLogin();

Q_SIGNALS:
    void modeRequested(tovana::AuthModeNs::AuthMode mode, const QVariant &email);
    void succeeded();
    void biometricAvailableChanged();

private:
    AppServices *_services; // the root the flow was built with; outlives it
    void _handleAuthNextStep(const QString &nextStep);
    // Stores the live session of `address` as the signed-in one; false when
    // the live session (if any) is someone else's.
    QCoro::Task<bool> _adoptSession(QString address);
    // The user id: the backend's, else the identity account's own.
    // Never raises. `owner` ends the backend calls when the flow goes.
    static QCoro::Task<> _storeUserId(AppServices &services, QPointer<QObject> owner, QString token);
    // Reports a sign-in that ended with an error.
    void _reportFailure(std::exception_ptr failure);

    QPointer<EmailForm> _form;
    QPointer<AuthFlowStatus> _status;
    QPointer<CodeVerification> _verification;
    bool _biometricAvailable = false;
};

} // namespace tovana

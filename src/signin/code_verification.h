#pragma once

#include "auth_mode.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QCoroTask>

namespace tovana {

class AppServices;

class EmailForm;

// The e-mail code that confirms a new account: the dialog's address, a new
// code on request, and the check of a typed code. A code that confirms the
// account being signed up for runs the account bootstrap; any other
// confirmation sends the person to the password step.
class CodeVerification : public QObject
{
    Q_OBJECT
public:
    CodeVerification(AppServices &services, EmailForm *form, QObject *parent = nullptr);

    // The address the open code dialog serves.
    [[nodiscard]] QString email() const { return _email; }
    // Opens the dialog for `email`; a missing address is only warned about.
    void show(const QString &email);

    QCoro::Task<> resend();
    QCoro::Task<> verify(QString code);

Q_SIGNALS:
    void dialogRequested(const QString &email);
    void closeRequested();
    // The code was turned down; the open dialog shows why and takes another.
    void codeRejected(const QString &message);
    void modeRequested(tovana::AuthModeNs::AuthMode mode, const QVariant &email);

private:
    AppServices *_services; // the root the flow was built with; outlives it
    QPointer<EmailForm> _form;
    QString _email;
};

} // namespace tovana

#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "resend_countdown.h"

namespace tovana {

class ClockTimer;

// Behind the six-digit e-mail code dialog of sign-up confirmation. It only
// collects the code: checking it, sending a new one and closing the dialog
// belong to the owner, reached through verifyRequested, resendRequested and
// closeRequested. Once a full code is submitted the dialog stays busy and
// locked until the owner either closes it or turns the code down with
// codeRejected, which opens the boxes again for another try.
class GlassVerificationDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The view hands in the composition root (`services: AppServices`); built
    // in C++ without one, the controller takes the current root.
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QStringList digits READ digits NOTIFY digitsChanged)
    Q_PROPERTY(QString code READ code NOTIFY digitsChanged)
    Q_PROPERTY(bool codeComplete READ codeComplete NOTIFY digitsChanged)
    Q_PROPERTY(bool isVerifying READ isVerifying NOTIFY isVerifyingChanged)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY isLockedChanged)
    Q_PROPERTY(bool canResend READ canResend NOTIFY resendStateChanged)
    Q_PROPERTY(int resendCountdown READ resendCountdown NOTIFY resendStateChanged)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY resendStateChanged)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY focusIndexChanged)
    // Why the last code was turned down; empty otherwise.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
public:
    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);

    static constexpr int kCodeLength = 6;
    static constexpr int kResendSeconds = 30;

    explicit GlassVerificationDialogController(QObject *parent = nullptr);
    ~GlassVerificationDialogController() override;

    [[nodiscard]] QString email() const { return _email; }
    void setEmail(const QString &email);
    [[nodiscard]] QStringList digits() const { return _digits; }
    [[nodiscard]] QString code() const { return _digits.join(QString()); }
    [[nodiscard]] bool codeComplete() const { return code().size() == kCodeLength; }
    [[nodiscard]] bool isVerifying() const { return _isVerifying; }
    [[nodiscard]] bool isLocked() const { return _isLocked; }
    [[nodiscard]] bool canResend() const { return _countdown->canResend(); }
    [[nodiscard]] int resendCountdown() const { return _countdown->remaining(); }
    [[nodiscard]] QString resendLabel() const;
    // The box that should hold the keyboard focus (0-based).
    [[nodiscard]] int focusIndex() const { return _focusIndex; }
    [[nodiscard]] QString errorMessage() const { return _errorMessage; }

    // The dialog opened: empty boxes, a fresh resend countdown, the focus in
    // the first box, and the opening reported.
    Q_INVOKABLE void start();
    // The dialog closed: the countdown stops.
    Q_INVOKABLE void stop();
    // The text of box `index` (0-based) became `text` (typed or pasted).
    Q_INVOKABLE void setBoxText(int index, const QString &text);
    // The keyboard's submit action in box `index`: the whole code goes out,
    // else the first empty box takes the focus.
    Q_INVOKABLE void submitBox(int index);
    Q_INVOKABLE void verify();
    Q_INVOKABLE void resend();
    Q_INVOKABLE void requestClose();
    // The owner turned the submitted code down: the busy state ends, the
    // message shows in the dialog, the boxes empty and the first one takes
    // the focus for the next try.
    Q_INVOKABLE void codeRejected(const QString &message);

Q_SIGNALS:
    void servicesChanged();
    void emailChanged();
    void digitsChanged();
    void isVerifyingChanged();
    void isLockedChanged();
    void resendStateChanged();
    void focusIndexChanged();
    void errorMessageChanged();
    // Emitted whenever a box should take the focus, also when it already had it.
    void focusRequested(int index);

    void verifyRequested(const QString &code);
    void resendRequested();
    void closeRequested();

private:
    QPointer<AppServices> _services = &AppServices::current();
    void _focus(int index);
    void _setDigit(int index, const QString &digit);
    void _setBusy(bool busy);
    void _setErrorMessage(const QString &message);

    QString _email;
    QStringList _digits;
    bool _isVerifying = false;
    bool _isLocked = false;
    int _focusIndex = 0;
    QString _errorMessage;
    ResendCountdown *_countdown = nullptr;
};

} // namespace tovana

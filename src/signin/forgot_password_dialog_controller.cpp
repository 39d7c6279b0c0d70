/*
 * Drives a password reset in one dialog: start clears the form and requests a code, the boxes
 * collect its digits, and runChangePassword sends the code and the new password together. The
 * requests are coroutines that can outlast the dialog, so they test a guarded pointer after the
 * wait, and the code requests also compare _open and _generation with the showing they began in.
 * _isBusy keeps a resend and a password change from overlapping. Outcomes reach the person as
 * toasts and are tracked as events.
 */
#include "forgot_password_dialog_controller.h"

#include "foundation/app_services.h"

#include "auth_error_text.h"
#include "signin_logging.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/identity_client.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
QString exceptionMessage(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
} // namespace

ForgotPasswordDialogController::ForgotPasswordDialogController(QObject *parent)
    : QObject(parent)
    , _countdown(new ResendCountdown(kResendSeconds, this))
{
    connect(_countdown, &ResendCountdown::changed, this, &ForgotPasswordDialogController::resendStateChanged);
    // setBoxText writes by index, so the list needs its kCodeLength entries from the beginning;
    // start only empties them.
    for (int i = 0; i < kCodeLength; ++i)
        _digits.append(QString());
}

ForgotPasswordDialogController::~ForgotPasswordDialogController() = default;

void ForgotPasswordDialogController::setEmail(const QString &email)
{
    if (_email == email)
        return;
    _email = email;
    Q_EMIT emailChanged();
}

void ForgotPasswordDialogController::setNewPassword(const QString &password)
{
    if (_newPassword == password)
        return;
    _newPassword = password;
    // Evaluated before the signal, so a slot that calls rules() gets the ticks for the new
    // password.
    _rules = PasswordRules::evaluate(password);
    Q_EMIT newPasswordChanged();
}

void ForgotPasswordDialogController::setConfirmPassword(const QString &password)
{
    if (_confirmPassword == password)
        return;
    _confirmPassword = password;
    Q_EMIT confirmPasswordChanged();
}

// The list only informs: runChangePassword does not test it, and a password the service refuses
// comes back as InvalidPassword.
QVariantList ForgotPasswordDialogController::rules() const
{
    const auto rule = [](const QString &text, bool met) {
        QVariantMap entry;
        entry.insert(u"text"_s, text);
        entry.insert(u"met"_s, met);
        return QVariant(entry);
    };
    return {rule(u"At least 8 characters"_s, _rules.hasMinLength), rule(u"One uppercase letter"_s, _rules.hasUppercase),
            rule(u"One lowercase letter"_s, _rules.hasLowercase), rule(u"One number"_s, _rules.hasNumber),
            rule(u"One special character"_s, _rules.hasSpecialChar)};
}

QString ForgotPasswordDialogController::resendLabel() const
{
    return canResend() ? u"Resend verification code"_s : u"Resend in %1s"_s.arg(resendCountdown());
}

void ForgotPasswordDialogController::_setBusy(bool busy)
{
    if (_isBusy == busy)
        return;
    _isBusy = busy;
    Q_EMIT isBusyChanged();
}

void ForgotPasswordDialogController::_track(const QString &event, QVariantMap properties)
{
    properties.insert(u"email"_s, _email);
    _services->productAnalytics().track(event, properties);
}

// focusRequested goes out even when the index is unchanged, because the box may have lost the
// focus to another field; focusIndexChanged reports only a real move. The index is clamped: with
// six boxes, 6 becomes 5, the last one.
void ForgotPasswordDialogController::_focus(int index)
{
    index = std::clamp(index, 0, kCodeLength - 1);
    if (_focusIndex != index) {
        _focusIndex = index;
        Q_EMIT focusIndexChanged();
    }
    Q_EMIT focusRequested(index);
}

void ForgotPasswordDialogController::start()
{
    // Sets this showing apart from earlier ones. A code request begun at generation 1 that answers
    // after a reopening finds 2, so it neither starts the countdown nor closes the new dialog. The
    // step must come before sendCode, which takes its copy as soon as it is called.
    ++_generation;
    _open = true;
    for (auto &digit : _digits)
        digit.clear();
    Q_EMIT digitsChanged();
    setNewPassword(QString());
    setConfirmPassword(QString());
    // An earlier showing may have ended while still busy; sendCode sets the flag again itself.
    _setBusy(false);
    _countdown->reset();
    detach(sendCode(), lcSignIn());
}

// Does not cancel a request under way; the answer to a code request finds _open false instead.
void ForgotPasswordDialogController::stop()
{
    _open = false;
    _countdown->stop();
}

void ForgotPasswordDialogController::_close()
{
    stop();
    Q_EMIT closeRequested();
}

void ForgotPasswordDialogController::requestClose()
{
    _close();
}

QCoro::Task<> ForgotPasswordDialogController::sendCode()
{
    QPointer<ForgotPasswordDialogController> self(this);
    const int generation = _generation;
    // Asked anew at each use rather than kept as a bool, because slots run by the signals in
    // between can close the dialog. self is tested first, as the members are gone with the
    // controller.
    const auto stillOpen = [&] { return self && self->_open && self->_generation == generation; };
    _setBusy(true);
    try {
        auto request = _services->identityClient().resetPassword(_email);
        co_await std::move(request);
        if (!self)
            co_return;
        _setBusy(false);
        if (stillOpen()) {
            _countdown->start();
            _focus(0);
        }
        // Tracked even if the dialog was closed meanwhile, since the request did succeed; the
        // toast is for an open dialog only.
        _track(u"auth_password_reset_code_sent"_s);
        if (stillOpen())
            _services->toastHub().showToast(u"Reset code sent to "_s + _email, ToastHub::Type::Success);
    } catch (const AuthException &error) {
        if (!self)
            co_return;
        _setBusy(false);
        if (stillOpen())
            _services->toastHub().showToast(error.message(), ToastHub::Type::Error);
        QVariantMap properties;
        properties.insert(u"error"_s, error.message());
        _track(u"auth_password_reset_error"_s, properties);
        // With no code sent there is nothing to type, so the dialog closes after its toast.
        if (stillOpen())
            _close();
    } catch (const std::exception &error) {
        // Only identity-service errors are answered here; anything else leaves
        // the dialog busy until the person closes it.
        qCWarning(lcSignIn).noquote() << u"[ForgotPasswordDialog] Code request failed: "_s
                                             + QString::fromUtf8(error.what());
    }
}

void ForgotPasswordDialogController::resend()
{
    detach(runResend(), lcSignIn());
}

QCoro::Task<> ForgotPasswordDialogController::runResend()
{
    // The busy flag is set before the first wait, so a second tap in the meantime ends here.
    if (!canResend() || _isBusy)
        co_return;
    QPointer<ForgotPasswordDialogController> self(this);
    const int generation = _generation;
    const auto stillOpen = [&] { return self && self->_open && self->_generation == generation; };
    _setBusy(true);
    try {
        auto request = _services->identityClient().resetPassword(_email);
        co_await std::move(request);
        if (!self)
            co_return;
        if (stillOpen())
            _countdown->start();
        _services->toastHub().showToast(u"Reset code resent"_s, ToastHub::Type::Success);
        _track(u"auth_password_reset_code_resent"_s);
    } catch (const std::exception &) {
        if (!self)
            co_return;
        // The resend stays allowed so the person can try again at once.
        if (stillOpen())
            _services->toastHub().showToast(u"Failed to resend code"_s, ToastHub::Type::Error);
    }
    _setBusy(false);
}

void ForgotPasswordDialogController::changePassword()
{
    detach(runChangePassword(), lcSignIn());
}

QCoro::Task<> ForgotPasswordDialogController::runChangePassword()
{
    if (_isBusy)
        co_return;
    // These checks come before the busy flag, so a refused attempt sends nothing and leaves the
    // form ready. Only the first failing one shows a toast: an incomplete code hides a password
    // mismatch until it is filled in.
    if (!codeComplete()) {
        _services->toastHub().showToast(u"Please enter the 6-digit code"_s, ToastHub::Type::Warning);
        co_return;
    }
    if (_newPassword.isEmpty()) {
        _services->toastHub().showToast(u"Please enter a new password"_s, ToastHub::Type::Warning);
        co_return;
    }
    if (_confirmPassword != _newPassword) {
        _services->toastHub().showToast(u"Passwords do not match"_s, ToastHub::Type::Warning);
        co_return;
    }

    QPointer<ForgotPasswordDialogController> self(this);
    _setBusy(true);
    try {
        auto request = _services->identityClient().confirmResetPassword(_email, _newPassword, code());
        co_await std::move(request);
        if (!self)
            co_return;
        _track(u"auth_password_reset_succeeded"_s);
        _services->toastHub().showToast(u"Password reset successfully!"_s, ToastHub::Type::Success);
        // Cleared here because this path returns before the last lines, and ahead of the signals
        // so that their slots find the controller idle.
        _setBusy(false);
        Q_EMIT passwordReset();
        _close();
        co_return;
    } catch (const AuthException &error) {
        if (self) {
            // The dialog stays open for another try after these errors, with the typed passwords
            // kept; only a wrong code empties the boxes.
            switch (error.code()) {
            case AuthError::CodeMismatch:
                _services->toastHub().showToast(AuthErrorText::textOf(error), ToastHub::Type::Error);
                _track(u"auth_password_reset_invalid_code"_s);
                // A code is typed again from its first digit, into empty boxes.
                for (auto &digit : _digits)
                    digit.clear();
                Q_EMIT digitsChanged();
                _focus(0);
                break;
            case AuthError::InvalidPassword:
                _services->toastHub().showToast(AuthErrorText::textOf(error), ToastHub::Type::Error);
                _track(u"auth_password_reset_invalid_password"_s);
                break;
            default: {
                _services->toastHub().showToast(error.message(), ToastHub::Type::Error);
                QVariantMap properties;
                properties.insert(u"error"_s, error.message());
                _track(u"auth_password_reset_auth_error"_s, properties);
                break;
            }
            }
        }
    } catch (const std::exception &error) {
        if (self) {
            _services->toastHub().showToast(u"An error occurred. Please try again."_s, ToastHub::Type::Error);
            QVariantMap properties;
            properties.insert(u"error"_s, exceptionMessage(error));
            _track(u"auth_password_reset_unknown_error"_s, properties);
        }
    }
    if (self)
        _setBusy(false);
}

// Takes the first ASCII digit of the text, so "x7" stores 7. With six boxes, a digit in box 2
// moves the focus to 3, clearing box 2 moves it back to 1, and a digit in the last box leaves it
// where it is.
void ForgotPasswordDialogController::setBoxText(int index, const QString &text)
{
    if (index < 0 || index >= kCodeLength)
        return;
    QString digit;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digit = c;
            break;
        }
    }
    // The signal goes out though nothing changed, so that a view reading the digits again can drop
    // the typed character.
    if (digit.isEmpty() && !text.isEmpty()) {
        // Not a digit: the box keeps what it had.
        Q_EMIT digitsChanged();
        return;
    }
    _digits[index] = digit;
    Q_EMIT digitsChanged();
    if (!digit.isEmpty()) {
        if (index < kCodeLength - 1)
            _focus(index + 1);
    } else if (index > 0) {
        _focus(index - 1);
    }
}

void ForgotPasswordDialogController::submitBox(int index)
{
    if (index < 0 || index >= kCodeLength)
        return;
    if (codeComplete()) {
        Q_EMIT passwordFocusRequested();
        return;
    }
    // Goes to the first gap from the left, whichever box was submitted: with 4 7 _ 1 _ _ submitted
    // from box 3, box 2 gets the focus.
    const auto empty = std::find_if(_digits.cbegin(), _digits.cend(), [](const QString &d) { return d.isEmpty(); });
    _focus(int(empty - _digits.cbegin()));
}

void ForgotPasswordDialogController::setServices(AppServices *services)
{
    // A null root is ignored, and setting the same one again sends no signal.
    if (!services || services == _services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

} // namespace tovana

/*
 * Collects a six-digit code from single-character boxes and submits it by itself once all boxes
 * are filled. Typed and pasted text enters through setBoxText and Enter through submitBox; both
 * can end in verify, which locks the dialog and emits verifyRequested. The lock lasts until
 * codeRejected or the next start, so start has to run at each opening. The resend countdown runs
 * beside this and ignores the lock. Setters emit their change signal only on a real change, while
 * digitsChanged is also used to make a view reread unchanged boxes.
 */
#include "glass_verification_dialog_controller.h"

#include "foundation/app_services.h"

#include "foundation/mixpanel_analytics_service.h"
#include "platform/clock.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Compares with ASCII 0 to 9, so digits of other scripts are dropped along with separators: "12-3
// 4" becomes "1234".
QString onlyDigits(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}
} // namespace

GlassVerificationDialogController::GlassVerificationDialogController(QObject *parent)
    : QObject(parent)
    , _countdown(new ResendCountdown(kResendSeconds, this))
{
    // canResend, resendCountdown and resendLabel all share this one notifier, so each countdown
    // change refreshes the three together.
    connect(_countdown, &ResendCountdown::changed, this, &GlassVerificationDialogController::resendStateChanged);
    // The list gets its six entries here and keeps them: later code overwrites or clears entries
    // but never adds or removes one. That is why an index checked against kCodeLength is valid for
    // at() and [].
    for (int i = 0; i < kCodeLength; ++i)
        _digits.append(QString());
}

GlassVerificationDialogController::~GlassVerificationDialogController() = default;

void GlassVerificationDialogController::setEmail(const QString &email)
{
    if (_email == email)
        return;
    _email = email;
    Q_EMIT emailChanged();
}

QString GlassVerificationDialogController::resendLabel() const
{
    return canResend() ? u"Resend verification code"_s : u"Resend in %1s"_s.arg(resendCountdown());
}

void GlassVerificationDialogController::start()
{
    for (auto &digit : _digits)
        digit.clear();
    Q_EMIT digitsChanged();
    // stop leaves the lock as it is, so a dialog closed after a submitted code is still locked
    // here. Without this reset setBoxText would put back all input.
    _setBusy(false);
    _setErrorMessage(QString());
    _countdown->start();
    _focus(0);
    QVariantMap properties;
    properties.insert(u"email"_s, _email);
    properties.insert(u"auth_method"_s, u"six_digit_code"_s);
    properties.insert(u"auth_step"_s, u"verification_dialog_opened"_s);
    _services->productAnalytics().track(u"auth_six_digit_dialog_shown"_s, properties);
}

void GlassVerificationDialogController::stop()
{
    _countdown->stop();
}

void GlassVerificationDialogController::_setBusy(bool busy)
{
    // The two flags move together but are announced one after the other: a slot directly connected
    // to isVerifyingChanged still reads the old isLocked.
    if (_isVerifying != busy) {
        _isVerifying = busy;
        Q_EMIT isVerifyingChanged();
    }
    if (_isLocked != busy) {
        _isLocked = busy;
        Q_EMIT isLockedChanged();
    }
}

void GlassVerificationDialogController::_setErrorMessage(const QString &message)
{
    if (_errorMessage == message)
        return;
    _errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void GlassVerificationDialogController::_focus(int index)
{
    // An index past either end lands on the nearest box: 6 becomes 5 and -1 becomes 0.
    index = std::clamp(index, 0, kCodeLength - 1);
    if (_focusIndex != index) {
        _focusIndex = index;
        Q_EMIT focusIndexChanged();
    }
    Q_EMIT focusRequested(index);
}

void GlassVerificationDialogController::setBoxText(int index, const QString &text)
{
    if (index < 0 || index >= kCodeLength)
        return;
    // The boxes are disabled once a code went out; anything arriving anyway
    // is put back.
    if (_isLocked || text == _digits.at(index)) {
        // Nothing changed in the list; the signal makes a bound view show the stored digit again.
        // Returning here also keeps a view that reports its own update back from moving the focus
        // or submitting again.
        Q_EMIT digitsChanged();
        return;
    }

    if (text.size() > 1) {
        const auto digits = onlyDigits(text);
        // Several characters without a single digit therefore empty the box, whereas one stray
        // character further down leaves it alone.
        _digits[index].clear();
        // A full code replaces all boxes whichever box received it, and surplus digits are
        // ignored: "1234567" pasted into box 3 gives 123456.
        if (digits.size() >= kCodeLength) {
            for (int i = 0; i < kCodeLength; ++i)
                _digits[i] = digits.at(i);
            Q_EMIT digitsChanged();
            _focus(kCodeLength - 1);
            verify();
            return;
        }
        // Fewer than six digits spread rightwards from this box, and the focus goes one past the
        // last one written. "12" in box 2 fills boxes 2 and 3 and focuses box 4; "45" in box 4
        // fills 4 and 5, and the focus stays on 5.
        int last = index - 1;
        for (int i = 0; i < digits.size() && index + i < kCodeLength; ++i) {
            _digits[index + i] = digits.at(i);
            last = index + i;
        }
        Q_EMIT digitsChanged();
        if (!digits.isEmpty()) {
            _focus(std::min(last + 1, kCodeLength - 1));
            if (codeComplete())
                verify();
        }
        return;
    }

    if (text.size() == 1) {
        // The boxes take digits only; a stray character leaves the box as it was.
        if (onlyDigits(text).isEmpty()) {
            Q_EMIT digitsChanged();
            return;
        }
        _digits[index] = text;
        Q_EMIT digitsChanged();
        if (index < kCodeLength - 1)
            _focus(index + 1);
        // Looks at all boxes, not at the position, so filling a gap in the middle last submits the
        // code too.
        if (codeComplete())
            verify();
        return;
    }

    // Empty text means the digit was deleted; the focus steps back one box, and from box 0 it does
    // not move.
    _digits[index].clear();
    Q_EMIT digitsChanged();
    if (index > 0)
        _focus(index - 1);
}

void GlassVerificationDialogController::submitBox(int index)
{
    if (index < 0 || index >= kCodeLength || _isLocked)
        return;
    if (codeComplete()) {
        verify();
        return;
    }
    // Enter never skips a box: the next digit goes to the first empty one,
    // so a code typed again after a refusal fills the boxes in order.
    const auto empty = std::find_if(_digits.cbegin(), _digits.cend(), [](const QString &d) { return d.isEmpty(); });
    // The search cannot fail: each box holds at most one character and the code is shorter than
    // six, so at least one box is empty.
    _focus(int(empty - _digits.cbegin()));
}

void GlassVerificationDialogController::verify()
{
    // A code goes to the owner once; the dialog stays locked until the owner
    // closes it or turns the code down.
    if (!codeComplete() || _isVerifying)
        return;
    _setErrorMessage(QString());
    // The lock has to be set before verifyRequested is emitted: an owner calling codeRejected
    // directly from that signal would otherwise have its unlock overwritten.
    _setBusy(true);
    QVariantMap properties;
    properties.insert(u"email"_s, _email);
    properties.insert(u"auth_method"_s, u"six_digit_code"_s);
    properties.insert(u"auth_step"_s, u"code_submission"_s);
    properties.insert(u"code_length"_s, kCodeLength);
    _services->productAnalytics().track(u"auth_attempt"_s, properties);
    Q_EMIT verifyRequested(code());
}

void GlassVerificationDialogController::resend()
{
    if (!canResend())
        return;
    QVariantMap properties;
    properties.insert(u"email"_s, _email);
    properties.insert(u"auth_method"_s, u"six_digit_code"_s);
    properties.insert(u"auth_step"_s, u"code_resend"_s);
    properties.insert(u"action"_s, u"resend_requested"_s);
    _services->productAnalytics().track(u"auth_action"_s, properties);
    Q_EMIT resendRequested();
    // Restarts without waiting to learn whether the owner managed to send a code.
    _countdown->start();
}

void GlassVerificationDialogController::requestClose()
{
    Q_EMIT closeRequested();
}

void GlassVerificationDialogController::codeRejected(const QString &message)
{
    for (auto &digit : _digits)
        digit.clear();
    Q_EMIT digitsChanged();
    _setBusy(false);
    _setErrorMessage(message);
    _focus(0);
}

void GlassVerificationDialogController::setServices(AppServices *services)
{
    // A null root is ignored, so the one already held stays in use.
    if (!services || services == _services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

} // namespace tovana

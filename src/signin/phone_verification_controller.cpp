/*
 * Runs phone verification as two steps, number entry and code entry, under one busy flag. open()
 * parks the credentials and callbacks in a process-wide map and gives the route only a key, with
 * which setSession() collects them. The public actions check the flag and detach a coroutine that
 * awaits the service; its result moves the step, sets the error text or runs the success callback.
 * Many properties share the changed signal, so handlers alter their fields before emitting it.
 */
#include "phone_verification_controller.h"

#include "foundation/app_services.h"

#include "country_catalog.h"
#include "signin_logging.h"

#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "foundation/uuid_generator.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

struct Registration
{
    QString userId;
    QString token;
    PhoneVerificationController::Callback onVerified;
    PhoneVerificationController::Callback onBack;
};

// Credentials and callbacks of screens opened through open(), until the page
// picks them up. The route's arguments carry only the key, never the token.
QHash<QString, Registration> &registrations()
{
    static QHash<QString, Registration> pending;
    return pending;
}

const QString kGenericError = u"An error occurred. Please try again."_s;

} // namespace

PhoneVerificationController::PhoneVerificationController(QObject *parent)
    : QObject(parent)
    , _service(std::make_unique<PhoneVerificationService>())
    , _countdown(new ResendCountdown(kResendSeconds, this))
{
    // canResend, resendCountdown and resendText are read straight from the countdown, so its ticks
    // have to be passed on as changed for the view to refresh them.
    connect(_countdown, &ResendCountdown::changed, this, &PhoneVerificationController::changed);
    // The list holds kCodeLength entries from here on. Clearing empties an entry and never removes
    // it, which keeps the index access in codeBoxEdited() valid.
    for (int i = 0; i < kCodeLength; ++i)
        _codes.append(QString());
}

PhoneVerificationController::~PhoneVerificationController() = default;

void PhoneVerificationController::open(const QString &userId, const QString &token, Callback onVerified,
                                       Callback onBack, OpenMode mode)
{
    const auto key = UuidGenerator::generateV4();
    // Registered before navigating, because the page looks the key up as soon as it receives its
    // arguments.
    registrations().insert(key, Registration{userId, token, std::move(onVerified), std::move(onBack)});
    QVariantMap arguments;
    arguments.insert(u"session"_s, key);
    auto &navigator = AppNavigator::instance();
    if (mode == OpenMode::ClearStack)
        navigator.pushAndRemoveUntil(u"PhoneVerificationScreen"_s, arguments);
    else
        navigator.replace(u"PhoneVerificationScreen"_s, arguments);
}

void PhoneVerificationController::setSession(const QString &session)
{
    // A repeated key must stop here: its entry is already gone from the map, and a second setup()
    // would replace the credentials and callbacks with empty ones. An empty key equals the initial
    // session, so it leaves a direct setup() untouched.
    if (session == _session)
        return;
    _session = session;
    // take() removes the entry, so the token does not linger in the map and a key works once. An
    // unknown key yields empty texts and empty callbacks, which is why the callbacks are tested
    // before they are called.
    auto registration = registrations().take(session);
    setup(registration.userId, registration.token, std::move(registration.onVerified), std::move(registration.onBack));
    Q_EMIT sessionChanged();
}

void PhoneVerificationController::setup(const QString &userId, const QString &token, Callback onVerified,
                                        Callback onBack)
{
    _userId = userId;
    _token = token;
    _onVerified = std::move(onVerified);
    _onBack = std::move(onBack);
}

QString PhoneVerificationController::title() const
{
    return _step == EnterPhone ? u"Verify Your Phone"_s : u"Enter Verification Code"_s;
}

QString PhoneVerificationController::subtitle() const
{
    return _step == EnterPhone ? u"We'll send you a one-time verification code to confirm your identity."_s
                               : u"Enter the 6-digit code sent to\n"_s + numberSentForDisplay();
}

QString PhoneVerificationController::mainButtonText() const
{
    return _step == EnterPhone ? u"Send Verification Code"_s : u"Verify"_s;
}

QString PhoneVerificationController::resendText() const
{
    return canResend() ? u"Resend code"_s : u"Resend in %1s"_s.arg(resendCountdown());
}

QVariantList PhoneVerificationController::countries() const
{
    return CountryCatalog::asVariantList();
}

void PhoneVerificationController::start()
{
    _services->productAnalytics().trackScreen(u"phone_verification"_s, {{u"step"_s, u"enter_phone"_s}});
    Q_EMIT focusRequested(u"phone"_s, -1);
}

QString PhoneVerificationController::numberSentForDisplay() const
{
    // When the catalogue returns no grouped form, the raw number is shown, so the subtitle still
    // names where the code went.
    const auto formatted = CountryCatalog::parse(_numberSent, _countryCode).formatted;
    return formatted.isEmpty() ? _numberSent : formatted;
}

// The text is grouped for the country selected so far, then parsed. A recognised number can change
// that country: with "US" selected, a complete "+44" number of Great Britain switches the
// selection to "GB". An unfinished number leaves the country alone but empties
// _internationalNumber, and that makes _sendVerificationCode() refuse it.
void PhoneVerificationController::setPhoneText(const QString &text)
{
    _phoneText = CountryCatalog::formatAsTyped(text, _countryCode);
    const auto parsed = CountryCatalog::parse(text, _countryCode);
    _internationalNumber = parsed.international;
    if (!parsed.international.isEmpty()) {
        _countryCode = parsed.isoCode;
        _dialCode = parsed.dialCode;
    }
    Q_EMIT changed();
}

void PhoneVerificationController::selectCountry(const QString &isoCode)
{
    const auto dial = CountryCatalog::dialCodeFor(isoCode);
    if (dial.isEmpty())
        return;
    _countryCode = isoCode.toUpper();
    _dialCode = dial;
    // Regroups and parses the present text for the new country, so both fields above must be set
    // first. The argument refers to _phoneText itself: inside the call, the parse reads the text
    // already regrouped.
    setPhoneText(_phoneText);
}

void PhoneVerificationController::sendVerificationCode()
{
    // The busy check sits here and not in the coroutine, because _resendCode() raises the flag
    // itself before it awaits _sendVerificationCode(). QCoro tasks start running at once, so a
    // valid send has set the flag by the time this method returns, and a double tap sends one
    // request.
    if (_busy)
        return;
    detach(_sendVerificationCode(), lcSignIn());
}

void PhoneVerificationController::verifyCode()
{
    if (_busy)
        return;
    detach(_verifyCode(), lcSignIn());
}

void PhoneVerificationController::resendCode()
{
    if (_busy || !canResend())
        return;
    detach(_resendCode(), lcSignIn());
}

void PhoneVerificationController::_setError(const QString &error)
{
    _error = error;
    Q_EMIT changed();
}

void PhoneVerificationController::_setBusy(bool busy)
{
    _busy = busy;
    Q_EMIT changed();
}

void PhoneVerificationController::_clearCodes()
{
    for (auto &code : _codes)
        code.clear();
}

// Common end of the code check and the automatic verification. The preferences are stored before
// the callback runs, so the next screen can already read them. The callback comes last because it
// may close this screen. _busy stays set, which keeps further sends and checks out while the
// caller moves on.
void PhoneVerificationController::_onVerifiedSuccess(const QString &number, const QString &event)
{
    _services->productAnalytics().track(event, {{u"country_code"_s, _countryCode.isEmpty() ? u"US"_s : _countryCode}});
    auto &preferences = _services->preferences();
    preferences.setBool(u"phone_verified"_s, true);
    preferences.setString(u"verified_phone_number"_s, number);
    _services->toastHub().showToast(u"Phone verified successfully!"_s, ToastHub::Type::Success);
    if (_onVerified)
        _onVerified(this);
}

QCoro::Task<> PhoneVerificationController::_sendVerificationCode()
{
    // The screen may be destroyed while a request is pending. The guarded pointer then turns null
    // and has to be tested after each co_await, before a member is touched.
    QPointer<PhoneVerificationController> self(this);
    if (_phoneText.trimmed().isEmpty()) {
        // _resendCode() arrives here with the flag already raised, so the early exits must lower
        // it or the screen would stay blocked.
        _busy = false;
        _setError(u"Please enter your phone number"_s);
        co_return;
    }
    if (_internationalNumber.isEmpty()) {
        _busy = false;
        _setError(u"Please enter a valid phone number"_s);
        co_return;
    }
    _busy = true;
    _error.clear();
    // Keeps the number this code belongs to: _verifyCode() sends this copy, whatever the number
    // field holds by then.
    _numberSent = _internationalNumber;
    Q_EMIT changed();

    try {
        auto sending = _service->sendVerificationCode(_token, _numberSent, _userId);
        const auto result = co_await std::move(sending);
        if (!self)
            co_return;
        // The backend can vouch for a number without a code; the code step and the countdown are
        // then skipped.
        if (result.success && result.autoVerified) {
            qCDebug(lcSignIn).noquote() << u"[PhoneVerification] Number verified without a code"_s;
            _onVerifiedSuccess(_numberSent, u"phone_verification_auto_verified"_s);
            co_return;
        }
        if (result.success) {
            _services->productAnalytics().track(u"phone_verification_code_sent"_s,
                                                {{u"country_code"_s, _countryCode.isEmpty() ? u"US"_s : _countryCode}});
            _busy = false;
            _step = EnterCode;
            _countdown->start();
            // The view learns of the new step first, so the code boxes are shown before one of
            // them is asked to take the focus.
            Q_EMIT changed();
            Q_EMIT focusRequested(u"code"_s, 0);
            co_return;
        }
        _busy = false;
        _setError(result.error.value_or(u"Failed to send code"_s));
    } catch (const std::exception &e) {
        qCDebug(lcSignIn).noquote() << u"[PhoneVerification] Send failed: "_s + QString::fromUtf8(e.what());
        // The exception can also arrive after the screen has gone, so this path needs the same
        // test.
        if (self) {
            self->_busy = false;
            self->_setError(kGenericError);
        }
    }
}

QCoro::Task<> PhoneVerificationController::_verifyCode()
{
    QPointer<PhoneVerificationController> self(this);
    const auto code = _getCode();
    // The joined text is shorter than six as soon as one box is empty: 1, 2, empty, 4, 5, 6 joins
    // to five characters. No request is made then.
    if (code.size() != kCodeLength) {
        _setError(u"Please enter the 6-digit code"_s);
        co_return;
    }
    _busy = true;
    _error.clear();
    Q_EMIT changed();

    try {
        auto checking = _service->verifyCode(_token, code, _numberSent, _userId);
        const auto result = co_await std::move(checking);
        if (!self)
            co_return;
        if (result.success) {
            _onVerifiedSuccess(_numberSent, u"phone_verification_success"_s);
            co_return;
        }
        _services->productAnalytics().track(u"phone_verification_failed"_s,
                                            {{u"error"_s, result.error.value_or(QString())}});
        _busy = false;
        // Set directly rather than through _setError(), so the view is told once, after the boxes
        // are emptied as well.
        _error = result.error.value_or(u"Invalid code"_s);
        _clearCodes();
        Q_EMIT changed();
        Q_EMIT focusRequested(u"code"_s, 0);
    } catch (const std::exception &e) {
        qCDebug(lcSignIn).noquote() << u"[PhoneVerification] Verify failed: "_s + QString::fromUtf8(e.what());
        if (self) {
            self->_busy = false;
            self->_setError(kGenericError);
        }
    }
}

QCoro::Task<> PhoneVerificationController::_resendCode()
{
    QPointer<PhoneVerificationController> self(this);
    _busy = true;
    _error.clear();
    Q_EMIT changed();
    auto sending = _sendVerificationCode();
    co_await std::move(sending);
    // _sendVerificationCode() starts the countdown only when a code went out; this starts it after
    // a refused or failed resend too. The test is needed because an automatic verification may
    // have closed the screen meanwhile.
    if (self)
        self->_countdown->start();
}

void PhoneVerificationController::goBackToPhoneEntry()
{
    _step = EnterPhone;
    _error.clear();
    _clearCodes();
    Q_EMIT changed();
    Q_EMIT focusRequested(u"phone"_s, -1);
}

// A box can receive a paste, one character or nothing. A paste into any box fills all six from the
// first one: "123 456" becomes 123456 and is checked at once, and digits beyond the sixth are
// ignored. With fewer than six digits the edited box is just emptied.
void PhoneVerificationController::codeBoxEdited(int index, const QString &text)
{
    if (index < 0 || index >= kCodeLength)
        return;
    if (text.size() > 1) {
        QString digits;
        for (const QChar c : text) {
            // Compared with the ASCII range because QChar::isDigit() would also accept the digits
            // of other scripts.
            if (c >= u'0' && c <= u'9')
                digits.append(c);
        }
        _codes[index].clear();
        if (digits.size() >= kCodeLength) {
            for (int i = 0; i < kCodeLength; ++i)
                _codes[i] = digits.at(i);
            Q_EMIT changed();
            Q_EMIT focusRequested(u"code"_s, kCodeLength - 1);
            verifyCode();
            return;
        }
        Q_EMIT changed();
        return;
    }
    if (text.size() == 1) {
        if (!(text.at(0) >= u'0' && text.at(0) <= u'9')) {
            _codes[index].clear();
            Q_EMIT changed();
            return;
        }
        _codes[index] = text;
        Q_EMIT changed();
        if (index < kCodeLength - 1)
            Q_EMIT focusRequested(u"code"_s, index + 1);
        // Counts the filled boxes instead of looking for the last index, so filling a gap in the
        // middle also starts the check.
        if (_getCode().size() == kCodeLength)
            verifyCode();
        return;
    }
    // An emptied box hands the focus to the one before it, so repeated deleting walks back to the
    // first box.
    _codes[index].clear();
    Q_EMIT changed();
    if (index > 0)
        Q_EMIT focusRequested(u"code"_s, index - 1);
}

void PhoneVerificationController::back()
{
    // A given callback replaces the default closing entirely; leaving the screen is then up to the
    // caller.
    if (_onBack) {
        _onBack(this);
        return;
    }
    Q_EMIT closeRequested();
    AppNavigator::instance().maybePop();
}

void PhoneVerificationController::setServices(AppServices *services)
{
    // A null is ignored, so the root taken at construction stays in use.
    if (!services || services == _services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

} // namespace tovana

#pragma once

#include "phone_verification_service.h"

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>

#include "resend_countdown.h"

namespace tovana {

// The state and actions of PhoneVerificationScreen.qml: the number entry, the
// six code boxes with their paste and typing rules, the resend countdown. The
// screen reports success through onVerified; the next screen is the caller's.
class PhoneVerificationController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The view hands in the composition root (`services: AppServices`); built
    // in C++ without one, the controller takes the current root.
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString numberSent READ numberSent NOTIFY changed)
    Q_PROPERTY(QString phoneText READ phoneText NOTIFY changed)
    Q_PROPERTY(QString countryCode READ countryCode NOTIFY changed)
    Q_PROPERTY(QString dialCode READ dialCode NOTIFY changed)
    Q_PROPERTY(QString internationalNumber READ internationalNumber NOTIFY changed)
    Q_PROPERTY(QStringList codes READ codes NOTIFY changed)
    Q_PROPERTY(bool canResend READ canResend NOTIFY changed)
    Q_PROPERTY(int resendCountdown READ resendCountdown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString mainButtonText READ mainButtonText NOTIFY changed)
    Q_PROPERTY(QString resendText READ resendText NOTIFY changed)
    Q_PROPERTY(QVariantList countries READ countries CONSTANT)
public:
    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);

    enum Step { EnterPhone = 0, EnterCode = 1 };
    Q_ENUM(Step)

    // Gets the screen controller (its "context"): a callback can check that the
    // screen still stands and pass it on to PostAuthGate::navigate.
    using Callback = std::function<void(PhoneVerificationController *screen)>;

    enum class OpenMode { ClearStack, Replace };

    static constexpr int kCodeLength = 6;
    static constexpr int kResendSeconds = 30;

    explicit PhoneVerificationController(QObject *parent = nullptr);
    ~PhoneVerificationController() override;

    // Opens the screen through the app's navigator with these credentials and
    // callbacks (kept here, not in the route's arguments). onBack may be empty:
    // the back arrow then just closes the screen.
    static void open(const QString &userId, const QString &token, Callback onVerified, Callback onBack = {},
                     OpenMode mode = OpenMode::ClearStack);

    // What open() registered under a session key (the page's argument).
    [[nodiscard]] QString session() const { return _session; }
    void setSession(const QString &session);

    // Direct set-up (tests, callers that build the controller themselves).
    void setup(const QString &userId, const QString &token, Callback onVerified, Callback onBack = {});

    [[nodiscard]] int step() const { return _step; }
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] QString errorText() const { return _error; }
    [[nodiscard]] QString numberSent() const { return _numberSent; }
    [[nodiscard]] QString phoneText() const { return _phoneText; }
    [[nodiscard]] QString countryCode() const { return _countryCode; }
    [[nodiscard]] QString dialCode() const { return _dialCode; }
    [[nodiscard]] QString internationalNumber() const { return _internationalNumber; }
    [[nodiscard]] QStringList codes() const { return _codes; }
    [[nodiscard]] bool canResend() const { return _countdown->canResend(); }
    [[nodiscard]] int resendCountdown() const { return _countdown->remaining(); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString mainButtonText() const;
    [[nodiscard]] QString resendText() const;
    [[nodiscard]] QVariantList countries() const;

    // The screen is shown: reports the screen view and focuses the number.
    Q_INVOKABLE void start();
    Q_INVOKABLE void setPhoneText(const QString &text);
    Q_INVOKABLE void selectCountry(const QString &isoCode);
    // The main button and the keyboard's done action of the number field.
    Q_INVOKABLE void sendVerificationCode();
    Q_INVOKABLE void verifyCode();
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void goBackToPhoneEntry();
    // Box `index` (0..5) now holds `text`.
    Q_INVOKABLE void codeBoxEdited(int index, const QString &text);
    // The back arrow.
    Q_INVOKABLE void back();

    [[nodiscard]] QString _getCode() const { return _codes.join(QString()); }

    QCoro::Task<> _sendVerificationCode();
    QCoro::Task<> _verifyCode();
    QCoro::Task<> _resendCode();

Q_SIGNALS:
    void servicesChanged();
    void sessionChanged();
    void changed();
    // The view moves the keyboard focus: "phone", or "code" with a box index.
    void focusRequested(const QString &target, int index);
    // No back action was given: the view closes the screen's route.
    void closeRequested();

private:
    QPointer<AppServices> _services = &AppServices::current();
    // The number sent, grouped as its country writes it.
    [[nodiscard]] QString numberSentForDisplay() const;
    void _setError(const QString &error);
    void _setBusy(bool busy);
    void _clearCodes();
    void _onVerifiedSuccess(const QString &number, const QString &event);

    std::unique_ptr<PhoneVerificationService> _service;
    QString _session;
    QString _userId;
    QString _token;
    Callback _onVerified;
    Callback _onBack;

    Step _step = EnterPhone;
    bool _busy = false;
    QString _error;
    QString _numberSent;
    QString _phoneText;
    QString _countryCode = QStringLiteral("US");
    QString _dialCode = QStringLiteral("+1");
    QString _internationalNumber;
    QStringList _codes;
    ResendCountdown *_countdown = nullptr;
};

} // namespace tovana

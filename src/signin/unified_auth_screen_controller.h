#pragma once

#include "auth_mode.h"
#include "post_sign_in_checks.h"

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tovana {

// The sign-in screen's behaviour: the session check at start, the mode of
// the e-mail flow it hosts (with the content's fade), hosted sign-in with
// Google, the post-sign-in checks of every road, Cancel, the legal links and
// the developer build's mock login on the logo. The page owns one; once the
// page is gone, work still in flight neither navigates nor touches it.
class UnifiedAuthScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The view hands in the composition root (`services: AppServices`); built
    // in C++ without one, the controller takes the current root.
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(tovana::AuthModeNs::AuthMode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString modeName READ modeName NOTIFY modeChanged)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool contentShown READ contentShown NOTIFY contentShownChanged)
    Q_PROPERTY(bool mockLoginEnabled READ mockLoginEnabled CONSTANT)
public:
    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);

    static constexpr qint64 kFadeMs = 600;
    static constexpr qint64 kFadeStartDelayMs = 100;
    static constexpr auto kGoogleProvider = "google";
    static constexpr auto kMockUserId = "dev_user_123";
    static constexpr auto kMockEmail = "dev.user@tovana.local";
    static constexpr auto kSignInFailed = "Sign in failed. Please try again.";

    explicit UnifiedAuthScreenController(QObject *parent = nullptr);

    [[nodiscard]] AuthMode mode() const { return _mode; }
    [[nodiscard]] QString modeName() const { return authModeName(_mode); }
    [[nodiscard]] QString email() const { return _email.value_or(QString()); }
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] bool contentShown() const { return _contentShown; }
    [[nodiscard]] bool mockLoginEnabled() const;

    // The screen's start: clears the sign-in redirect flag, fades the content
    // in, checks the session without waiting and reports the screen view.
    Q_INVOKABLE void start();
    // The flow's (and "Continue with Email"'s) mode change, by name
    // ("email", "AuthMode.email") or value; an undefined or null e-mail keeps
    // the remembered one.
    Q_INVOKABLE void updateAuthMode(const QVariant &mode, const QVariant &email = QVariant());
    Q_INVOKABLE void continueWithGoogle();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void logoTapped();
    // The e-mail flow signed the person in.
    Q_INVOKABLE void flowSucceeded();
    Q_INVOKABLE void openTermsScreen();
    Q_INVOKABLE void openPrivacyPolicy();

    void updateAuthMode(AuthMode mode, std::optional<QString> email = std::nullopt);

    QCoro::Task<> checkAuthStatus();
    // Never raises.
    QCoro::Task<> handleSocialSignIn(QString provider);
    QCoro::Task<> checkAndNavigateUser(PostSignInOptions options = {});
    QCoro::Task<> handleMockAuthentication();
    QCoro::Task<> runCancel();

    // The website's privacy page.
    [[nodiscard]] static QUrl privacyPolicyUrl();

    // Tests choose whether this counts as a developer build; nullopt
    // restores the build's own answer.
    static void setDeveloperBuildForTesting(std::optional<bool> developerBuild);

Q_SIGNALS:
    void servicesChanged();
    void modeChanged();
    void emailChanged();
    void busyChanged();
    void contentShownChanged();

private:
    QPointer<AppServices> _services = &AppServices::current();
    void _setBusy(bool busy);
    void _setContentShown(bool shown);
    // Back to the previous route, or through the gate when this is the only one.
    QCoro::Task<> _closeOrGate();

    AuthMode _mode = AuthMode::initial;
    std::optional<QString> _email;
    bool _busy = false;
    bool _contentShown = false;
    bool _started = false;
};

} // namespace tovana

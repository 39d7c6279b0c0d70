/*
 * Drives the sign-in screen around the e-mail flow: it fades between modes, runs the hosted social
 * sign-in, and looks for a session that lets the person skip the screen. Both sign-in paths follow
 * one pattern: snapshot the stored session, establish the new one, then hand over to the
 * post-sign-in checks; if establishing fails, they sign out and put the snapshot back. The
 * coroutines hold a QPointer to the controller, because the screen can be destroyed while they
 * wait. start() runs its work once, and services should be set before it.
 */
#include "unified_auth_screen_controller.h"

#include "foundation/app_services.h"

#include "name_utils.h"
#include "post_auth_gate.h"
#include "session_establisher.h"
#include "signin_logging.h"

#include "foundation/api_base_service.h"
#include "foundation/auth_bridge.h"
#include "foundation/env_config.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/storage_service.h"
#include "foundation/toast_hub.h"
#include "foundation/user_service.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/identity_client.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "platform/url_opener.h"
#include "shell/app_navigator.h"
#include "shell/deep_link_service.h"

#include <QJsonDocument>
#include <QPointer>

#include <typeinfo>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const auto kUserToken = u"user_token"_s;

std::optional<bool> &developerBuildOverride()
{
    // One value for the whole process, shared by every controller. While it is empty, EnvConfig
    // decides; a test that sets it has to set it back to nullopt, or later tests inherit it.
    static std::optional<bool> value;
    return value;
}

// A backend or identity-service refusal's message, else the exception's own text.
QString serviceOrAuthErrorText(const std::exception &error)
{
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, so an error
    // of neither type falls through to what().
    if (const auto *service = dynamic_cast<const ApiServiceError *>(&error))
        return service->message();
    if (const auto *auth = dynamic_cast<const AuthException *>(&error))
        return auth->message();
    return QString::fromUtf8(error.what());
}

QString typeOf(const std::exception &error)
{
    // typeid on a reference to a polymorphic type names the thrown class, not std::exception. The
    // spelling depends on the compiler, so the result is fit for logs and not for comparisons.
    return QString::fromLatin1(typeid(error).name());
}

std::optional<QString> attribute(const QList<AuthUserAttribute> &attributes, const QString &key)
{
    return SessionEstablisher::attribute(attributes, key);
}

// Turns an empty name into "absent", so that later code needs one test. Without it, an empty last
// name would be joined to the first with a trailing space.
std::optional<QString> presentOrAbsent(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The session values a sign-in writes before it knows it will succeed. A
// sign-in that fails after writing some of them puts the earlier ones back,
// so a new person's token never sits beside the previous person's user id.
class SessionSnapshot
{
public:
    // Optionals keep "not stored" apart from "stored but empty". If user_id was absent at this
    // point, restore() removes the key again instead of writing an empty string. Call this before
    // anything of the new session is stored, or the snapshot captures the new person's values.
    static QCoro::Task<SessionSnapshot> take(AppServices &services)
    {
        SessionSnapshot snapshot;
        snapshot._services = &services;
        snapshot._token = co_await services.secureStore().read(kUserToken);
        auto &store = services.settingsStore();
        for (const auto &key : textKeys())
            snapshot._texts.insert(key, store.getString(key));
        snapshot._intakeStatus = store.getBool(u"In_take_status"_s);
        co_return snapshot;
    }

    QCoro::Task<> restore() const
    {
        // A std::exception ends here as a warning, so callers already handling a failed sign-in do
        // not get a second one from this step.
        try {
            if (_token)
                co_await _services->secureStore().write(kUserToken, *_token);
            else
                co_await _services->secureStore().remove(kUserToken);
            auto &store = _services->settingsStore();
            for (auto it = _texts.cbegin(); it != _texts.cend(); ++it) {
                if (it.value())
                    store.setString(it.key(), *it.value());
                else
                    store.remove(it.key());
            }
            if (_intakeStatus)
                store.setBool(u"In_take_status"_s, *_intakeStatus);
            else
                store.remove(u"In_take_status"_s);
            // Comes last, once the token and the settings are back in place.
            co_await AuthBridge::refresh();
        } catch (const std::exception &error) {
            qCWarning(lcSignIn).noquote()
                << kAuthScreenLogTag + u"Could not put the earlier session back: "_s + serviceOrAuthErrorText(error);
        }
    }

private:
    static const QStringList &textKeys()
    {
        // A new text setting written during sign-in has to be added here, or a failed sign-in
        // leaves the new person's value behind. The token and the intake status are held apart
        // because they use another store and another type.
        static const QStringList keys{u"user_id"_s, u"user_email"_s, u"user_name"_s, u"name_source"_s,
                                      u"name_updated_at"_s};
        return keys;
    }

    AppServices *_services = nullptr;
    std::optional<QString> _token;
    QHash<QString, std::optional<QString>> _texts;
    std::optional<bool> _intakeStatus;
};

} // namespace

UnifiedAuthScreenController::UnifiedAuthScreenController(QObject *parent)
    : QObject(parent)
{
}

bool UnifiedAuthScreenController::mockLoginEnabled() const
{
    // The override replaces only the build check. With an override of true and an empty mock
    // token, the answer is still false.
    const bool developer = developerBuildOverride().value_or(EnvConfig::isDeveloperBuild());
    return developer && !EnvConfig::mockLoginToken().isEmpty();
}

void UnifiedAuthScreenController::setDeveloperBuildForTesting(std::optional<bool> developerBuild)
{
    developerBuildOverride() = developerBuild;
}

void UnifiedAuthScreenController::_setBusy(bool busy)
{
    // Emits only on a real change, so clearing the flag twice, once by the checks and once by an
    // error path, notifies the view once.
    if (_busy == busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}

void UnifiedAuthScreenController::_setContentShown(bool shown)
{
    if (_contentShown == shown)
        return;
    _contentShown = shown;
    Q_EMIT contentShownChanged();
}

void UnifiedAuthScreenController::start()
{
    // A repeated call would start a second session check beside the first and count the screen
    // view twice.
    if (_started)
        return;
    _started = true;
    // A later authentication error may send the person here again.
    ApiBaseService::clearAuthRedirectInProgress();
    _services->clock().singleShot(kFadeStartDelayMs, this, [this] { _setContentShown(true); });
    detach(checkAuthStatus(), lcSignIn());
    _services->productAnalytics().trackScreen(u"unified_auth"_s, {{u"auth_mode"_s, u"initial"_s}});
}

void UnifiedAuthScreenController::updateAuthMode(const QVariant &mode, const QVariant &email)
{
    std::optional<AuthMode> target;
    // Names and numbers are both accepted. "AuthMode.email" loses its prefix and is looked up as
    // "email". A string holding digits also goes through the name lookup, because this test comes
    // before the numeric one.
    if (mode.typeId() == QMetaType::QString) {
        auto name = mode.toString();
        name.remove(u"AuthMode."_s);
        target = authModeFromName(name);
    } else if (bool ok = false; mode.toInt(&ok), ok) {
        const int value = mode.toInt();
        // The cast relies on initial and signup being the lowest and highest values of AuthMode. A
        // mode added outside them would be rejected here as unknown.
        if (value >= int(AuthMode::initial) && value <= int(AuthMode::signup))
            target = AuthMode(value);
    }
    // Returns before the content is hidden, so an unknown mode leaves the screen as it was.
    if (!target) {
        qCWarning(lcSignIn).noquote() << kAuthScreenLogTag + u"Unknown auth mode "_s + mode.toString();
        return;
    }
    std::optional<QString> address;
    // An undefined or null value from QML leaves the address absent, which means "keep the current
    // one". An empty string is a value and is passed on.
    if (email.isValid() && !email.isNull())
        address = email.toString();
    updateAuthMode(*target, address);
}

void UnifiedAuthScreenController::updateAuthMode(AuthMode mode, std::optional<QString> email)
{
    qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Auth mode "_s + authModeName(_mode) + u" -> "_s
                                       + authModeName(mode);
    // The content is hidden first and the mode swapped after kFadeMs, so the old step does not
    // change in view. Until the timer fires, _mode still holds the old step. Asking for the
    // current mode also fades out and in, but emits no modeChanged.
    _setContentShown(false);
    _services->clock().singleShot(kFadeMs, this, [this, mode, email] {
        if (_mode != mode) {
            _mode = mode;
            Q_EMIT modeChanged();
        }
        // The mode is announced before the address, so a modeChanged handler still sees the
        // earlier address.
        if (email && _email != email) {
            _email = email;
            Q_EMIT emailChanged();
        }
        _setContentShown(true);
    });
    // Recorded at the request and not after the fade. It carries whether an address came along,
    // never the address itself.
    _services->productAnalytics().track(u"auth_mode_changed"_s,
                                        {{u"new_mode"_s, authModeText(mode)}, {u"has_email"_s, email.has_value()}});
}

void UnifiedAuthScreenController::continueWithGoogle()
{
    // handleSocialSignIn raises the flag before its first wait, and QCoro tasks start running when
    // called, so a second tap finds it set.
    if (_busy)
        return;
    detach(handleSocialSignIn(QString::fromLatin1(kGoogleProvider)), lcSignIn());
}

void UnifiedAuthScreenController::cancel()
{
    detach(runCancel(), lcSignIn());
}

void UnifiedAuthScreenController::logoTapped()
{
    detach(handleMockAuthentication(), lcSignIn());
}

void UnifiedAuthScreenController::flowSucceeded()
{
    QPointer<UnifiedAuthScreenController> self(this);
    // The pointer is passed as a parameter and not captured. A coroutine copies its parameters
    // into its frame, while captures stay in the lambda object, which is gone once this statement
    // ends.
    detach(
        [](QPointer<UnifiedAuthScreenController> self) -> QCoro::Task<> {
            try {
                co_await self->checkAndNavigateUser();
            } catch (const std::exception &error) {
                qCWarning(lcSignIn).noquote()
                    << kAuthScreenLogTag + u"Post-sign-in checks failed: "_s + serviceOrAuthErrorText(error);
            }
        }(self),
        lcSignIn());
}

void UnifiedAuthScreenController::openTermsScreen()
{
    AppNavigatorHelpers::instance().toTermsAndPrivacy();
}

QUrl UnifiedAuthScreenController::privacyPolicyUrl()
{
    return QUrl(u"https://"_s + DeepLinkService::siteHost() + u"/privacy-policy/"_s);
}

void UnifiedAuthScreenController::openPrivacyPolicy()
{
    const auto url = privacyPolicyUrl();
    const bool opened = UrlOpener::instance().open(url);
    if (!opened)
        qCDebug(lcSignIn).noquote() << u"Could not launch privacy policy URL"_s;
}

QCoro::Task<> UnifiedAuthScreenController::_closeOrGate()
{
    auto &navigator = AppNavigator::instance();
    // With a screen underneath, closing this one is enough. The early return keeps the gate from
    // navigating as well. Cancelling and the mock login both end here.
    if (navigator.canPop()) {
        navigator.maybePop();
        co_return;
    }
    co_await PostAuthGate::navigate(*_services, this);
}

QCoro::Task<> UnifiedAuthScreenController::runCancel()
{
    QPointer<UnifiedAuthScreenController> self(this);
    _services->productAnalytics().track(u"auth_cancelled"_s, {{u"source"_s, u"cancel_button"_s}});
    co_await self->_closeOrGate();
}

QCoro::Task<> UnifiedAuthScreenController::checkAndNavigateUser(PostSignInOptions options)
{
    QPointer<UnifiedAuthScreenController> self(this);
    // The checks may call this after the screen has been destroyed, so it tests the QPointer
    // instead of capturing this alone.
    const std::function<void()> clearBusy = [self] {
        if (self)
            self->_setBusy(false);
    };
    auto checks = PostSignInChecks::checkAndNavigateUser(QPointer<QObject>(this), clearBusy, std::move(options));
    co_await std::move(checks);
}

QCoro::Task<> UnifiedAuthScreenController::checkAuthStatus()
{
    QPointer<UnifiedAuthScreenController> self(this);
    auto &preferences = _services->preferences();
    auto &analytics = _services->productAnalytics();
    try {
        // Taken first: reading the token below already stores the session's.
        const auto snapshot = co_await SessionSnapshot::take(*_services);
        const auto userId = co_await preferences.getUserId();
        const auto token = co_await preferences.getToken();
        if (!self)
            co_return;
        auto fetch = _services->identityClient().fetchAuthSession(false);
        const auto session = co_await std::move(fetch);
        // Both values must be present and non-empty. A stored user id with an empty token gives
        // false, and a signed-in session then takes the restore path below.
        const bool haveCredentials = userId && !userId->isEmpty() && token && !token->isEmpty();

        if (session.isSignedIn && haveCredentials) {
            qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Signed-in session found, continuing"_s;
            analytics.track(u"auth_auto_login"_s, {{u"method"_s, u"session_check"_s}});
            if (self)
                co_await self->checkAndNavigateUser();
            co_return;
        }
        // Stored credentials without a signed-in session do not count: the person stays on this
        // screen and nothing is written or removed.
        if (!session.isSignedIn) {
            qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"No signed-in session"_s;
            co_return;
        }

        // Signed in with the identity service, but the stored session is
        // incomplete: take it from the identity service.
        qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Restoring the stored session from the identity service"_s;
        // C++ does not allow co_await inside a catch handler, so the error text is carried out and
        // the sign-out happens after the block.
        std::optional<QString> restoreError;
        try {
            auto establish = SessionEstablisher::establish(*_services, session);
            const auto account = co_await std::move(establish);

            const auto identities = attribute(account.attributes, u"identities"_s);
            // A non-empty "identities" attribute marks a social account. Here it only feeds the
            // analytics event.
            const bool isSocial = identities && !identities->isEmpty();

            analytics.track(u"auth_auto_login"_s,
                            {{u"method"_s, u"session_restore"_s}, {u"is_social_signin"_s, isSocial}});
            co_await PostSignInChecks::navigateToMainAppOrPhoneVerification(QPointer<QObject>(self.data()));
        } catch (const std::exception &error) {
            restoreError = serviceOrAuthErrorText(error);
        }
        if (restoreError) {
            qCWarning(lcSignIn).noquote() << kAuthScreenLogTag + u"Session restore failed: "_s + *restoreError;
            // Has its own try block so that a failed sign-out cannot skip the restore that
            // follows.
            try {
                co_await _services->identityClient().signOut();
            } catch (const std::exception &signOutError) {
                qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Sign-out after a failed restore failed: "_s
                                                   + serviceOrAuthErrorText(signOutError);
            }
            // After the sign-out, so that nothing re-reads the new session's token.
            co_await snapshot.restore();
        }
    } catch (const std::exception &error) {
        qCDebug(lcSignIn).noquote() << u"Error checking auth status: "_s + serviceOrAuthErrorText(error);
    }
}

QCoro::Task<> UnifiedAuthScreenController::handleSocialSignIn(QString provider)
{
    QPointer<UnifiedAuthScreenController> self(this);
    auto &analytics = _services->productAnalytics();
    auto &preferences = _services->preferences();
    const auto failed = QString::fromLatin1(kSignInFailed);

    qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Starting hosted sign-in with "_s + provider;
    _setBusy(true);
    analytics.track(u"social_auth_attempt"_s, {{u"provider"_s, provider}});

    SignInResult result;
    try {
        // The identity service names its providers capitalised ("Google").
        const auto identityProvider = provider.left(1).toUpper() + provider.mid(1);
        auto signIn = _services->identityClient().signInWithWebUI(identityProvider, true);
        result = co_await std::move(signIn);
    } catch (const std::exception &error) {
        qCWarning(lcSignIn).noquote() << kAuthScreenLogTag + u"Hosted sign-in failed ("_s + typeOf(error) + u"): "_s
                                             + serviceOrAuthErrorText(error);
        // Nothing of the new session has been stored by this method yet, so there is no snapshot
        // to put back.
        if (self)
            self->_setBusy(false);
        _services->toastHub().showToast(failed, ToastHub::Type::Info);
        analytics.track(u"social_auth_error"_s,
                        {{u"provider"_s, provider}, {u"error"_s, serviceOrAuthErrorText(error)}});
        co_return;
    }
    // The page can end without an error and without a session. That clears the busy flag but shows
    // no message and records no error event.
    if (!result.isSignedIn) {
        qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Hosted sign-in ended without a session"_s;
        if (self)
            self->_setBusy(false);
        co_return;
    }

    analytics.track(u"social_auth_success"_s, {{u"provider"_s, provider}});
    // Lives outside the try block because the failure path at the end needs it.
    const auto snapshot = co_await SessionSnapshot::take(*_services);
    std::optional<QString> failure;
    try {
        // Read before anything below is stored: storing the token re-syncs
        // "user_id" from the new session.
        const auto previousUserId = preferences.getString(u"user_id"_s);

        auto fetch = _services->identityClient().fetchAuthSession(false);
        const auto session = co_await std::move(fetch);
        // Throwing sends this case through the same sign-out and restore as any other failure
        // below.
        if (!session.isSignedIn)
            throw AuthException(session.tokensError.isEmpty() ? u"No user pool tokens"_s : session.tokensError);
        auto establish = SessionEstablisher::establish(*_services, session);
        const auto account = co_await std::move(establish);
        const auto &attributes = account.attributes;
        const auto idToken = SessionEstablisher::idTokenOf(session);
        const QString &userId = account.userId;
        qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"ID token length: "_s + QString::number(idToken.size());
        const auto fullName = attribute(attributes, u"name"_s);
        const auto givenName = attribute(attributes, u"given_name"_s);
        const auto familyName = attribute(attributes, u"family_name"_s);
        if (!fullName)
            qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"No \"name\" attribute"_s;
        if (!givenName)
            qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"No \"given_name\" attribute"_s;
        if (!familyName)
            qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"No \"family_name\" attribute"_s;

        // A different person must not inherit the intake status. With a previous id "a1" and a new
        // id "b2" it is reset; with "a1" twice, or with no previous id, it stays.
        if (previousUserId && !previousUserId->isEmpty() && *previousUserId != userId)
            preferences.saveInTakeStatus(false);

        const auto resolved = NameUtils::resolveProviderName(givenName, familyName, fullName);
        auto firstName = presentOrAbsent(resolved.firstName);
        auto lastName = presentOrAbsent(resolved.lastName);
        qCDebug(lcSignIn).noquote()
            << kAuthScreenLogTag + u"Provider name: "_s
                   + QString::fromUtf8(QJsonDocument::fromVariant(NameUtils::safeNameLog(firstName, lastName, provider))
                                           .toJson(QJsonDocument::Compact));
        // A last name alone is not stored. "Sam" and "Lee" are saved as "Sam Lee", and "Sam"
        // without a last name as "Sam". The source and time are written together with the name,
        // and a name locked by the user leaves all three alone.
        if (firstName) {
            if (!NameUtils::isNameLockedByUser(_services->preferences())) {
                preferences.saveName(lastName ? *firstName + u' ' + *lastName : *firstName);
                preferences.setString(u"name_source"_s, provider);
                preferences.setString(u"name_updated_at"_s, PostSignInChecks::localNowIso());
            } else {
                qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Name locked by the user, keeping it"_s;
            }
        }

        bool existing = false;
        // This inner try block keeps a failed lookup from failing the sign-in. When getUserData
        // throws, existing stays false and the provider's name remains in use.
        try {
            UserService users;
            auto probe = users.getUserData(QPointer<QObject>(self.data()), userId, idToken);
            const auto user = co_await std::move(probe);
            existing = true;
            StorageService::saveUserData(user);
            const auto backendFirst = user.firstName.value_or(QString());
            // The backend's name replaces the provider's as a pair, so a first name from one
            // source is not joined to a last name from the other. If the provider says "Sam Lee"
            // and the backend has only "Sam", the last name becomes absent. A locked name blocks
            // the save, but the pair still goes into the options below.
            if (!backendFirst.isEmpty()) {
                const auto backendLast = presentOrAbsent(user.lastName.value_or(QString()));
                if (!NameUtils::isNameLockedByUser(_services->preferences()))
                    preferences.saveName(backendLast ? backendFirst + u' ' + *backendLast : backendFirst);
                firstName = backendFirst;
                lastName = backendLast;
            }
        } catch (const std::exception &error) {
            qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"No backend user record, treating as new: "_s
                                               + serviceOrAuthErrorText(error);
        }

        qCDebug(lcSignIn).noquote()
            << kAuthScreenLogTag + (existing ? u"Existing user: "_s : u"New user: "_s)
                   + QString::fromUtf8(QJsonDocument::fromVariant(NameUtils::safeNameLog(firstName, lastName, provider))
                                           .toJson(QJsonDocument::Compact));
        // The session is already stored at this point. If the screen is gone, only the navigation
        // is dropped, and nothing is rolled back.
        if (!self)
            co_return;
        PostSignInOptions options;
        options.isSocialSignIn = true;
        options.isExistingUser = existing;
        options.firstName = firstName;
        options.lastName = lastName;
        options.nameSource = provider;
        co_await self->checkAndNavigateUser(std::move(options));
    } catch (const std::exception &error) {
        failure = u"("_s + typeOf(error) + u"): "_s + serviceOrAuthErrorText(error);
    }
    // Covers failures both in establishing the session and in the checks awaited above. As in
    // checkAuthStatus, the text was carried out of the handler because the sign-out has to be
    // awaited. A sign-out error is swallowed so that the restore still runs.
    if (failure) {
        qCWarning(lcSignIn).noquote() << kAuthScreenLogTag + u"Sign-in after the hosted page failed "_s + *failure;
        if (self)
            self->_setBusy(false);
        _services->toastHub().showToast(failed, ToastHub::Type::Error);
        try {
            co_await _services->identityClient().signOut();
        } catch (...) {
        }
        // After the sign-out, so that nothing re-reads the new session's token.
        co_await snapshot.restore();
    }
}

QCoro::Task<> UnifiedAuthScreenController::handleMockAuthentication()
{
    QPointer<UnifiedAuthScreenController> self(this);
    // A tap on the logo reaches this point in every build, so this test is what keeps the mock
    // session from being stored elsewhere.
    if (!mockLoginEnabled()) {
        qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Mock login is available only in developer builds"_s;
        co_return;
    }
    try {
        auto &preferences = _services->preferences();
        // The token and user id are awaited before the profile values are written, and the screen
        // closes only after everything is stored. An exception on the way skips the closing.
        co_await preferences.saveUserToken(EnvConfig::mockLoginToken());
        co_await preferences.saveUserId(QString::fromLatin1(kMockUserId));
        preferences.saveEmail(QString::fromLatin1(kMockEmail));
        preferences.saveName(u"Dev User"_s);
        preferences.setString(u"first_name"_s, u"Dev"_s);
        preferences.setString(u"last_name"_s, u"User"_s);
        qCDebug(lcSignIn).noquote() << kAuthScreenLogTag + u"Mock login stored"_s;
        if (self)
            co_await self->_closeOrGate();
    } catch (const std::exception &error) {
        qCWarning(lcSignIn).noquote() << kAuthScreenLogTag + u"Mock login failed: "_s + serviceOrAuthErrorText(error);
    }
}

void UnifiedAuthScreenController::setServices(AppServices *services)
{
    // Null is ignored, so this setter cannot take the services away. A running sign-in reads
    // _services again after its waits but keeps the preferences and analytics it fetched at the
    // start, so a swap belongs before start().
    if (!services || services == _services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

} // namespace tovana

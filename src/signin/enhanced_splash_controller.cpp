/*
 * Runs the launch sequence as a chain of coroutines: start arms a timer, nextScreen waits out the
 * pause, checks the session and picks the next screen. _started limits the timer to one run and
 * _handedOver does the same for the sequence. When the stored token or user id is missing, the
 * check tries to restore them from the identity session before it refreshes the token. After a
 * wait the controller is reached through a guarded pointer, since it may be gone by then.
 */
#include "enhanced_splash_controller.h"

#include "foundation/app_services.h"

#include "post_auth_gate.h"
#include "session_establisher.h"
#include "signin_logging.h"

#include "foundation/auth_api.h"
#include "foundation/preferences.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/identity_client.h"
#include "platform/secure_store.h"
#include "shell/app_navigator.h"
#include "shell/deep_link_service.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
const QString kUserTokenKey = u"user_token"_s;
}

void EnhancedSplashController::start()
{
    if (_started)
        return;
    // Never reset, so a second call arms no second timer. With the pause, the session check begins
    // 2500 + 500 = 3000 ms after the first call.
    _started = true;
    QPointer<EnhancedSplashController> self(this);
    _services->clock().singleShot(kAnimationMs, this, [self] {
        if (self)
            detach(self->nextScreen(), lcSignIn());
    });
}

QCoro::Task<> EnhancedSplashController::nextScreen()
{
    QPointer<EnhancedSplashController> self(this);
    if (_handedOver)
        co_return;
    co_await _services->clock().sleep(kPauseMs);
    // Two calls can both pass the first test and wait out the pause; testing again lets only the
    // first to resume go on.
    if (!self || self->_handedOver)
        co_return;
    // Set before the session check to turn other calls away meanwhile; handedOverChanged follows
    // only after the launch link is done.
    _handedOver = true;

    const bool valid = co_await _validateAuthSession(*_services);
    // The launch link goes to the link receiver once, before any navigation,
    // whichever way the session check went.
    co_await DeepLinkService::instance().processPendingInitialLink();
    if (!self)
        co_return;
    Q_EMIT self->handedOverChanged();
    if (valid) {
        auto gate = PostAuthGate::navigate(*self->_services, self.data());
        co_await std::move(gate);
        co_return;
    }
    qCDebug(lcSignIn).noquote() << u"[Splash] No valid session, opening sign-in"_s;
    AppNavigator::instance().replace(u"UnifiedAuthScreen"_s);
}

QCoro::Task<bool> EnhancedSplashController::_validateAuthSession(AppServices &services)
{
    AuthApi auth;
    try {
        const bool signedIn = co_await auth.isLoggedIn();
        // Being signed out is not treated as a failure: this exit skips the clearing at the end.
        if (!signedIn) {
            qCDebug(lcSignIn).noquote() << u"[Splash] Not signed in"_s;
            co_return false;
        }
        auto &preferences = services.preferences();
        const auto token = co_await preferences.getToken();
        const auto userId = co_await preferences.getUserId();
        if (!token || token->isEmpty() || !userId || userId->isEmpty()) {
            const bool restored = co_await _restoreCredentialsFromSession(services);
            // Thrown to join the other failures in the handlers below, so the clearing runs for it
            // too.
            if (!restored)
                throw std::runtime_error("could not restore credentials from the session");
        }
        // Stored credentials alone do not count: a refresh that throws also makes the session
        // invalid.
        const auto fresh = co_await auth.refreshToken();
        qCDebug(lcSignIn).noquote() << u"[Splash] Session valid, token length %1"_s.arg(fresh.size());
        co_return true;
    } catch (const std::exception &e) {
        qCDebug(lcSignIn).noquote() << u"[Splash] Session check failed: "_s + QString::fromUtf8(e.what());
    } catch (...) {
        qCDebug(lcSignIn).noquote() << u"[Splash] Session check failed"_s;
    }
    // Whoever signs in next may be someone else: nothing of the person whose
    // session could not be restored stays to be shown or sent for them.
    try {
        // Placed after the handlers because C++ does not allow co_await inside a catch block.
        co_await services.preferences().clearPersonData();
    } catch (const std::exception &e) {
        qCWarning(lcSignIn).noquote() << u"[Splash] Clearing the stored session failed: "_s
                                             + QString::fromUtf8(e.what());
    }
    co_return false;
}

QCoro::Task<bool> EnhancedSplashController::_restoreCredentialsFromSession(AppServices &services)
{
    // What was stored before, so a half-done restore never leaves a new token
    // beside an earlier person's user id.
    std::optional<QString> previousToken;
    bool tokenWritten = false;
    bool restored = false;
    try {
        const auto session = co_await services.identityClient().fetchAuthSession(false);
        if (!session.isSignedIn)
            co_return false;
        if (session.hasTokenError()) {
            qCDebug(lcSignIn).noquote() << u"[Splash] Session has no user pool tokens"_s;
            co_return false;
        }
        previousToken = co_await services.secureStore().read(kUserTokenKey);
        // Set before establish runs, so a failure partway through it is rolled back too. If the
        // read above throws, the flag is still false and the rollback leaves the store alone.
        tokenWritten = true;
        auto establish = SessionEstablisher::establish(services, session);
        co_await std::move(establish);
        restored = true;
    } catch (const std::exception &e) {
        qCDebug(lcSignIn).noquote() << u"[Splash] Credential restore failed: "_s + QString::fromUtf8(e.what());
    } catch (...) {
        qCDebug(lcSignIn).noquote() << u"[Splash] Credential restore failed"_s;
    }
    // When there was no earlier token, the key is removed rather than written empty.
    if (!restored && tokenWritten) {
        try {
            // Straight to the store: the facade would sync the session's token back in.
            if (previousToken)
                co_await services.secureStore().write(kUserTokenKey, *previousToken);
            else
                co_await services.secureStore().remove(kUserTokenKey);
        } catch (const std::exception &e) {
            qCWarning(lcSignIn).noquote()
                << u"[Splash] Rolling back the stored token failed: "_s + QString::fromUtf8(e.what());
        }
    }
    co_return restored;
}

void EnhancedSplashController::setServices(AppServices *services)
{
    // A null root is ignored and the present one stays.
    if (!services || services == _services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

} // namespace tovana

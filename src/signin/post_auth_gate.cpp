/*
 * Decides which screen a person with a stored session sees next and replaces the navigation stack
 * with it. navigate needs a stored user id and token, then asks the backend about the phone; an
 * unverified one opens phone verification, whose success callback runs navigate again from the
 * top. With a verified phone, handle generation is detached and pendingPartyOrHome uses up the
 * pending party keys to choose between the join screen and home. The calling screen may be
 * destroyed during any co_await, so a ContextGuard taken at entry is asked before each navigation.
 */
#include "post_auth_gate.h"

#include "foundation/app_services.h"

#include "handle_auto_generator.h"
#include "phone_verification_controller.h"
#include "phone_verification_service.h"
#include "signin_logging.h"

#include "foundation/auth_api.h"
#include "foundation/party_service.h"
#include "foundation/preferences.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"
#include "shell/deep_link_service.h"

#include <QJsonObject>
#include <QPointer>

#include <optional>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// A screen that was given and has since gone no longer navigates; a call
// without a screen always may.
class ContextGuard
{
public:
    explicit ContextGuard(QObject *context)
        : _given(context != nullptr)
        , _context(context)
    {
    }
    [[nodiscard]] bool mounted() const { return !_given || !_context.isNull(); }
    [[nodiscard]] QObject *get() const { return _context.data(); }

private:
    // A null QPointer alone could mean either that no screen was given or that the screen has been
    // destroyed. This flag keeps the two apart, so a caller that passed nullptr can still
    // navigate.
    bool _given;
    QPointer<QObject> _context;
};

// The caller's guard is handed on by value. Building a new one from guard.get() after the screen
// has gone would pass nullptr, count as no screen given and navigate after all.
QCoro::Task<> pendingPartyOrHome(AppServices &services, ContextGuard guard, QString token);

} // namespace

QCoro::Task<> PostAuthGate::navigate(AppServices &services, QObject *context)
{
    // Taken before the first co_await, while the raw pointer is still good; after a suspension it
    // may dangle, and only the guard may be asked.
    const ContextGuard guard(context);
    auto &preferences = services.preferences();
    const auto userId = co_await preferences.getUserId();
    const auto token = co_await preferences.getToken();

    if (!userId || userId->isEmpty() || !token || token->isEmpty()) {
        qCDebug(lcSignIn).noquote() << u"[PostAuthGate] No stored credentials, back to sign-in"_s;
        if (guard.mounted())
            AppNavigator::instance().pushAndRemoveUntil(u"UnifiedAuthScreen"_s);
        co_return;
    }

    // Stays false if the check throws, so a failed check leads to the phone screen and not past
    // it.
    bool verified = false;
    try {
        PhoneVerificationService service;
        const auto status = co_await service.checkPhoneVerificationStatus(*token, *userId);
        verified = status.phoneVerified;
    } catch (const std::exception &e) {
        qCDebug(lcSignIn).noquote() << u"[PostAuthGate] Phone status check failed: "_s + QString::fromUtf8(e.what());
    }

    if (!verified) {
        qCDebug(lcSignIn).noquote() << u"[PostAuthGate] Phone not verified, opening phone verification"_s;
        if (!guard.mounted())
            co_return;
        // The callbacks can run after this coroutine has ended, so they capture the address of the
        // services object, which outlives the gate, and none of the locals.
        PhoneVerificationController::open(
            *userId, *token,
            [root = &services](PhoneVerificationController *screen) {
                // The server's phone status is asked once more before going on.
                if (screen)
                    detach(PostAuthGate::navigate(*root, screen), lcSignIn());
            },
            [root = &services](PhoneVerificationController *screen) {
                // A null screen is accepted here, unlike in the success callback: the sign-out
                // still runs, and its guard then lets the sign-in screen open.
                detach(PostAuthGate::_signOutFromPhoneVerification(*root, screen), lcSignIn());
            },
            PhoneVerificationController::OpenMode::ClearStack);
        co_return;
    }

    _tryAutoGenerateHandleInBackground(*userId, *token);
    auto next = pendingPartyOrHome(services, guard, *token);
    co_await std::move(next);
}

QCoro::Task<> PostAuthGate::_signOutFromPhoneVerification(AppServices &services, QObject *context)
{
    const ContextGuard guard(context);
    AuthApi auth;
    co_await auth.logout();
    try {
        co_await services.preferences().clearAll();
    } catch (const std::exception &e) {
        // A failed clear is only logged, so the person still gets back to sign-in.
        qCWarning(lcSignIn).noquote() << u"[PostAuthGate] Clearing the stored session failed: "_s
                                             + QString::fromUtf8(e.what());
    }
    if (guard.mounted())
        AppNavigator::instance().pushAndRemoveUntil(u"UnifiedAuthScreen"_s);
}

QCoro::Task<> PostAuthGate::_navigateToPendingPartyOrHome(AppServices &services, QObject *context, QString token)
{
    auto next = pendingPartyOrHome(services, ContextGuard(context), token);
    co_await std::move(next);
}

namespace {

QCoro::Task<> pendingPartyOrHome(AppServices &services, ContextGuard guard, QString token)
{
    auto &preferences = services.preferences();
    // Both values are taken out before anything is awaited, so a pending party is offered once. If
    // the lookup fails or the screen closes, the next run finds nothing and goes home.
    const QString partyId = preferences.getAndClearPartyJoinId().value_or(QString());
    QString shareCode = preferences.getAndClearPartyJoinShareCode().value_or(QString());
    // The join screen reads the party's intent itself.
    preferences.remove(u"pending_party_join_intent"_s);

    // A party from a link or an invite is shown first and joined only when
    // the person taps "Join" there; a party that cannot be shown is not
    // joined at all.
    if (shareCode.isEmpty() && !partyId.isEmpty()) {
        // A stored share code saves this request. With only an id, the code has to come from the
        // party's status, because the join screen is opened by share code. No status leaves the
        // code empty, which leads home.
        PartyService parties(services);
        auto asking = parties.getPartyStatus(partyId, token);
        const auto status = co_await std::move(asking);
        if (status)
            shareCode = status->shareCode;
    }
    // Checks the code from either source, stored or just fetched; a rejected one is cleared and
    // the person goes home.
    if (!shareCode.isEmpty() && !DeepLinkService::isValidShareCode(shareCode)) {
        qCDebug(lcSignIn).noquote() << u"[PostAuthGate] Ignored a pending share code that is not valid"_s;
        shareCode.clear();
    }
    if (!guard.mounted())
        co_return;
    if (!shareCode.isEmpty()) {
        qCDebug(lcSignIn).noquote() << u"[PostAuthGate] Showing the pending party before joining it"_s;
        AppNavigator::instance().pushAndRemoveUntil(u"PartyJoinByCodeScreen"_s, {{u"shareCode"_s, shareCode}});
        co_return;
    }
    if (!partyId.isEmpty())
        qCDebug(lcSignIn).noquote() << u"[PostAuthGate] The pending party could not be shown"_s;
    AppNavigator::instance().pushAndRemoveUntil(u"ChatHomeWrapper"_s);
}

} // namespace

void PostAuthGate::_tryAutoGenerateHandleInBackground(const QString &userId, const QString &token)
{
    // Detached: the attempt outlives this call and is never awaited.
    detach(HandleAutoGenerator::attempt(userId, token), lcSignIn());
}

// Does nothing when either credential is missing or empty, and opens no screen in any case.
QCoro::Task<> PostAuthGate::retryHandleAutoGenIfNeeded()
{
    auto &preferences = Preferences::instance();
    const auto userId = co_await preferences.getUserId();
    const auto token = co_await preferences.getToken();
    if (userId && !userId->isEmpty() && token && !token->isEmpty())
        _tryAutoGenerateHandleInBackground(*userId, *token);
}

} // namespace tovana

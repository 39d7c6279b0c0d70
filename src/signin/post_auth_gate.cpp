#include "post_auth_gate.h"

#include "foundation/api_error.h"
#include "foundation/app_services.h"

#include "handle_auto_generator.h"
#include "phone_verification_controller.h"
#include "phone_verification_service.h"
#include "signin_logging.h"

#include "foundation/api_base_service.h"
#include "foundation/auth_api.h"
#include "foundation/check_connectivity.h"
#include "foundation/env_config.h"
#include "foundation/preferences.h"
#include "foundation/public_party_service.h"
#include "foundation/request_pipeline.h"
#include "platform/detach.h"
#include "shell/app_navigator.h"
#include "shell/deep_link_service.h"

#include <QJsonDocument>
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
    bool _given;
    QPointer<QObject> _context;
};

// The party's status (its "intent" is what the gate needs); none without a
// network, on any status but 200 and on any failure.
QCoro::Task<std::optional<QJsonObject>> getPartyStatus(QString partyId, QString token)
{
    try {
        const bool online = co_await CheckConnectivity::isNetworkConnected();
        if (!online)
            co_return std::nullopt;
        const QUrl url(EnvConfig::backendOrigin() + u"/party/"_s + ApiBaseService::encodePathSegment(partyId)
                       + u"/status"_s);
        const HttpHeaders headers{{u"Content-Type"_s, u"application/json"_s},
                                  {u"Authorization"_s, u"Bearer "_s + token}};
        // One try: the gate goes on to the home page without the party.
        const ApiRequest request{QByteArrayLiteral("GET"), url, headers, std::nullopt};
        auto sending = RequestPipeline::send(request, RetryPolicy::single());
        const auto response = co_await std::move(sending);
        // Only 200 carries the status.
        if (!kOnlyOk.accepts(response.statusCode)) {
            qCDebug(lcSignIn).noquote() << u"[PostAuthGate] Party status failed: %1"_s.arg(response.statusCode);
            co_return std::nullopt;
        }
        const auto document = QJsonDocument::fromJson(response.body);
        if (!document.isObject())
            co_return std::nullopt;
        co_return document.object();
    } catch (const std::exception &e) {
        qCDebug(lcSignIn).noquote() << u"[PostAuthGate] Party status error: "_s + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<> pendingPartyOrHome(AppServices &services, ContextGuard guard, QString token);

} // namespace

QCoro::Task<> PostAuthGate::navigate(AppServices &services, QObject *context)
{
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
        PhoneVerificationController::open(
            *userId, *token,
            [root = &services](PhoneVerificationController *screen) {
                // The server's phone status is asked once more before going on.
                if (screen)
                    detach(PostAuthGate::navigate(*root, screen), lcSignIn());
            },
            [root = &services](PhoneVerificationController *screen) {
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
    QString partyId = preferences.getAndClearPartyJoinId().value_or(QString());
    const QString shareCode = preferences.getAndClearPartyJoinShareCode().value_or(QString());

    if (partyId.isEmpty() && !shareCode.isEmpty()) {
        if (!DeepLinkService::isValidShareCode(shareCode)) {
            qCDebug(lcSignIn).noquote() << u"[PostAuthGate] Ignored a pending share code that is not valid"_s;
        } else {
            PublicPartyService parties;
            auto lookup = parties.getPartyByShareCode(shareCode);
            const auto party = co_await std::move(lookup);
            const auto id = party ? party->value(u"party_id"_s) : QJsonValue();
            if (id.isString()) {
                partyId = id.toString();
                const auto intent = party->value(u"intent"_s);
                if (intent.isString() && !intent.toString().isEmpty())
                    preferences.savePartyJoinIntent(intent.toString());
            } else {
                qCDebug(lcSignIn).noquote() << u"[PostAuthGate] Pending share code did not resolve to a party"_s;
            }
        }
    }

    if (!partyId.isEmpty()) {
        QString intent = QString::fromLatin1(PostAuthGate::kDefaultPartyIntent);
        const auto stored = preferences.getAndClearPartyJoinIntent();
        if (stored && !stored->isEmpty()) {
            intent = *stored;
        } else {
            auto asking = getPartyStatus(partyId, token);
            const auto status = co_await std::move(asking);
            const auto fromStatus = status ? status->value(u"intent"_s) : QJsonValue();
            if (fromStatus.isString() && !fromStatus.toString().isEmpty())
                intent = fromStatus.toString();
        }
        qCDebug(lcSignIn).noquote() << u"[PostAuthGate] Opening the pending party's lobby, intent "_s + intent;
        if (guard.mounted()) {
            QVariantMap arguments;
            arguments.insert(u"intent"_s, intent);
            arguments.insert(u"partyId"_s, partyId);
            AppNavigator::instance().pushAndRemoveUntil(u"PartyLobbyScreen"_s, arguments);
        }
        co_return;
    }

    preferences.remove(u"pending_party_join_intent"_s);
    if (guard.mounted())
        AppNavigator::instance().pushAndRemoveUntil(u"ChatHomeWrapper"_s);
}

} // namespace

void PostAuthGate::_tryAutoGenerateHandleInBackground(const QString &userId, const QString &token)
{
    // Detached: the attempt outlives this call and is never awaited.
    detach(HandleAutoGenerator::attempt(userId, token), lcSignIn());
}

QCoro::Task<> PostAuthGate::retryHandleAutoGenIfNeeded()
{
    auto &preferences = Preferences::instance();
    const auto userId = co_await preferences.getUserId();
    const auto token = co_await preferences.getToken();
    if (userId && !userId->isEmpty() && token && !token->isEmpty())
        _tryAutoGenerateHandleInBackground(*userId, *token);
}

} // namespace tovana

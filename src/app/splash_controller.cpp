/*
 * Chooses the first real page. After a pause it may store a demo session, then reads the stored
 * token and user id, lets the link service handle the launch link, and replaces the route stack.
 * Pending party values are read after the link step, so whatever that step stores is picked up in
 * the same run.
 */
#include "splash_controller.h"

#include "foundation/auth_bridge.h"
#include "foundation/env_config.h"
#include "foundation/preferences.h"
#include "frame/app_navigator.h"
#include "frame/deep_link_service.h"
#include "platform/clock.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSplash, "tovana.app.splash")

using namespace Qt::StringLiterals;

namespace tovana {

void SplashController::start()
{
    run();
}

QCoro::Task<bool> SplashController::signInDemoAccount()
{
    if (!EnvConfig::isDeveloperBuild() || qEnvironmentVariableIsEmpty("TOVANA_STANDIN_SIGN_IN"))
        co_return false;
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(EnvConfig::backendOrigin() + u"/_standin/dev-token"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // Start-up waits for this reply, so a silent server may hold it for five seconds at most.
    request.setTransferTimeout(5000);
    auto *reply = co_await network.post(request, QByteArray("{}"));
    // Deletion waits for the event loop, so the reply can still be read below, before the next
    // suspension.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcSplash).noquote() << u"[Splash] Stand-in sign-in failed: "_s + reply->errorString();
        co_return false;
    }
    const auto body = QJsonDocument::fromJson(reply->readAll()).object();
    const auto token = body.value(u"token"_s).toString();
    const auto userId = body.value(u"user_id"_s).toString();
    // Nothing is stored unless both are present, since run() treats a session lacking either one
    // as signed out.
    if (token.isEmpty() || userId.isEmpty())
        co_return false;
    auto &preferences = Preferences::instance();
    co_await preferences.saveUserToken(token);
    co_await preferences.saveUserId(userId);
    preferences.setString(u"first_name"_s, body.value(u"first_name"_s).toString());
    preferences.setString(u"last_name"_s, body.value(u"last_name"_s).toString());
    preferences.saveEmail(body.value(u"email"_s).toString());
    // Comes after the saves, so the new session is already stored when the bridge refreshes.
    co_await AuthBridge::refresh();
    qCDebug(lcSplash).noquote() << u"[Splash] Signed in the stand-in's demo account"_s;
    co_return true;
}

QCoro::Task<> SplashController::run()
{
    // The coroutine does not keep this object alive, so the guard is checked after the last wait
    // and before navigating.
    QPointer<SplashController> self(this);
    co_await Clock::instance().sleep(kPauseMs);
    // The result is ignored: when the demo sign-in is off or fails, the stored session decides.
    co_await signInDemoAccount();
    auto &preferences = Preferences::instance();
    const auto token = co_await preferences.getToken();
    const auto userId = co_await preferences.getUserId();
    co_await DeepLinkService::instance().processPendingInitialLink();
    if (!self)
        co_return;
    auto &navigator = AppNavigator::instance();
    if (!token || token->isEmpty() || !userId || userId->isEmpty()) {
        navigator.pushAndRemoveUntil(u"UnifiedAuthScreen"_s);
        co_return;
    }
    // Reading also clears, so a pending join opens the lobby once. The share code is discarded
    // because the lobby is opened by party id.
    const auto partyId = preferences.getAndClearPartyJoinId();
    preferences.getAndClearPartyJoinShareCode();
    if (partyId && !partyId->isEmpty()) {
        const auto intent = preferences.getAndClearPartyJoinIntent();
        QVariantMap arguments;
        arguments.insert(u"intent"_s, intent && !intent->isEmpty() ? *intent : u"make_friends"_s);
        arguments.insert(u"partyId"_s, *partyId);
        navigator.pushAndRemoveUntil(u"PartyLobbyScreen"_s, arguments);
        co_return;
    }
    // Without a party id a leftover intent has no use, and keeping it could attach it to a later
    // join.
    preferences.remove(u"pending_party_join_intent"_s);
    navigator.pushAndRemoveUntil(u"ChatHomeWrapper"_s);
}

} // namespace tovana

/*
 * Turns incoming URLs into an opened party screen, a saved pending party or a saved referral code.
 * After init, links that come while the app runs go straight to handleDeepLinkUri; the launch link
 * is kept in _pendingInitialLink until processPendingInitialLink passes it to the same function.
 * _handlingInitialLink is set around that second path and makes the party handler store the party
 * rather than open a screen. The launch-link query and the party lookup are coroutines that can
 * outlive the service, so they check a QPointer after waiting.
 */
#include "deep_link_service.h"

#include "app_navigator.h"
#include "design/tv_snack_bar.h"
#include "foundation/preferences.h"
#include "foundation/public_party_service.h"
#include "foundation/token_provider.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/link_source.h"
#include "platform/service_parts.h"
#include "platform/user_pool_identity_client.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcDeepLink, "tovana.shell.deeplink")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
void logDeepLink(const QString &line)
{
    qCDebug(lcDeepLink).noquote() << line;
}
} // namespace

DeepLinkService &DeepLinkService::instance()
{
    // The constructor is private, so the factory calls new inside this member, where
    // std::make_unique would not compile.
    return ServiceParts::current().get<DeepLinkService>(
        [] { return std::unique_ptr<DeepLinkService>(new DeepLinkService()); });
}

void DeepLinkService::resetForTesting()
{
    const auto parts = ServiceParts::current();
    // The old service is cut off from LinkSource before the new one takes its place, so both never
    // react to the same link.
    if (auto service = parts.find<DeepLinkService>())
        service->dispose();
    parts.set(std::shared_ptr<DeepLinkService>(new DeepLinkService));
}

QString DeepLinkService::webAppHost()
{
    // Lower-cased because handleDeepLinkUri compares it with a lower-cased host.
    return QStringLiteral(TOVANA_WEB_APP_HOST).toLower();
}

QString DeepLinkService::siteHost()
{
    return QStringLiteral(TOVANA_SITE_HOST).toLower();
}

bool DeepLinkService::isValidShareCode(const QString &code)
{
    static const QRegularExpression pattern(u"^[A-Za-z0-9_-]{1,32}$"_s);
    return pattern.match(code).hasMatch();
}

bool DeepLinkService::isAcceptedScheme(const QString &scheme)
{
    // Case doesn't matter: "HTTPS" passes, while plain "http" is refused.
    const auto lower = scheme.toLower();
    return lower == u"https"_s || lower == u"tovana"_s;
}

void DeepLinkService::init()
{
    // A second call would connect the signals again, and each link would then arrive twice. After
    // dispose the service can be started anew.
    if (_started)
        return;
    _started = true;
    logDeepLink(u"[DeepLink] Initializing deep link service..."_s);

    auto &source = LinkSource::instance();
    _linkSubscription = connect(&source, &LinkSource::linkReceived, this, [this](const QString &text) {
        const QUrl uri(text, QUrl::StrictMode);
        if (!uri.isValid())
            return;
        // The hosted sign-in page coming back: the identity client listens
        // for it itself, and its code must not reach the log.
        if (UserPoolIdentityClient::isHostedPageRedirect(uri))
            return;
        logDeepLink(u"[DeepLink] Warm link received: "_s + uri.toString());
        detach(handleDeepLinkUri(uri), lcDeepLink());
    });
    _errorSubscription = connect(&source, &LinkSource::errorOccurred, this,
                                 [](const QString &error) { logDeepLink(u"[DeepLink] Stream error: "_s + error); });

    // Both flags are set before the capture starts: a QCoro task runs at once up to its first real
    // wait, so it may already have finished when the call returns, and a later reset would wipe
    // out its result.
    _initialLinkSignalCreated = true;
    _initialLinkCaptured = false;
    detach(_captureInitialLink(), lcDeepLink());
    logDeepLink(u"[DeepLink] Initialization complete"_s);
}

QCoro::Task<> DeepLinkService::_captureInitialLink()
{
    QPointer<DeepLinkService> self(this);
    try {
        auto query = LinkSource::instance().initialLink();
        const auto text = co_await std::move(query);
        if (!self)
            co_return;
        const QUrl uri(text, QUrl::StrictMode);
        // A sign-in redirect is dropped without its URL being logged, since the URL carries the
        // sign-in code.
        if (!text.isEmpty() && uri.isValid() && UserPoolIdentityClient::isHostedPageRedirect(uri)) {
            logDeepLink(u"[DeepLink] Ignored a sign-in redirect as the launch link"_s);
        } else if (!text.isEmpty() && uri.isValid()) {
            logDeepLink(u"[DeepLink] Initial link captured (deferred): "_s + uri.toString());
            _pendingInitialLink = uri;
        }
    } catch (const std::exception &error) {
        logDeepLink(u"[DeepLink] Error capturing initial link: "_s + QString::fromUtf8(error.what()));
    }
    // Checked again because the catch block also leads here, and the query may have failed after
    // the service was gone.
    if (!self)
        co_return;
    // Set after a failed query too, or processPendingInitialLink would wait without end. The flag
    // comes before the signal, so callers arriving later skip the wait.
    _initialLinkCaptured = true;
    Q_EMIT initialLinkCaptured();
}

QCoro::Task<bool> DeepLinkService::processPendingInitialLink()
{
    // Without init no capture is running and the signal would not come, so the wait is skipped.
    if (_initialLinkSignalCreated && !_initialLinkCaptured) {
        logDeepLink(u"[DeepLink] Waiting for initial link capture..."_s);
        co_await qCoro(this, &DeepLinkService::initialLinkCaptured);
    }
    if (!_pendingInitialLink)
        co_return false;
    // Copied and cleared before the wait, so a second call meanwhile finds nothing and the link is
    // processed once. The result true means a link was pending, even if handling then ignored it.
    const QUrl uri = *_pendingInitialLink;
    _pendingInitialLink.reset();
    logDeepLink(u"[DeepLink] Processing deferred initial link: "_s + uri.toString());
    _handlingInitialLink = true;
    QPointer<DeepLinkService> self(this);
    co_await handleDeepLinkUri(uri);
    if (self)
        _handlingInitialLink = false;
    co_return true;
}

void DeepLinkService::dispose()
{
    // Stops new links only: handling already under way goes on, and a pending launch link is kept.
    disconnect(_linkSubscription);
    disconnect(_errorSubscription);
    _started = false;
}

bool DeepLinkService::_isDuplicate(const QUrl &uri)
{
    // Normalizing makes "/join/./abc" and "/join/abc" the same key; the query stays part of it.
    const auto key = uri.adjusted(QUrl::NormalizePathSegments).toString();
    const qint64 now = Clock::instance().nowMs();
    // With a link at 10000 ms, a repeat at 12999 is dropped and one at 13000 passes. A dropped
    // repeat doesn't extend the window, and only the latest link is remembered, so A, B, A in
    // quick succession handles A twice.
    if (key == _lastLinkKey && _lastLinkTime && now - *_lastLinkTime < kDuplicateWindowMs) {
        logDeepLink(u"[DeepLink] Duplicate link suppressed: "_s + key);
        return true;
    }
    _lastLinkKey = key;
    _lastLinkTime = now;
    return false;
}

QCoro::Task<> DeepLinkService::handleDeepLinkUri(QUrl uri)
{
    if (_isDuplicate(uri))
        co_return;
    if (!isAcceptedScheme(uri.scheme())) {
        logDeepLink(u"[DeepLink] Ignored link with scheme: "_s + uri.scheme());
        co_return;
    }
    const auto host = uri.host().toLower();
    const auto path = uri.path(QUrl::FullyDecoded);
    logDeepLink(u"[DeepLink] URI host: "_s + host + u", path: "_s + path);

    auto segments = path.split(u'/');
    // "/join/abc" splits into "", "join" and "abc"; dropping the empty first part leaves the two
    // segments tested below.
    if (!segments.isEmpty() && segments.constFirst().isEmpty())
        segments.removeFirst();
    const bool knownHost = host == webAppHost() || host == siteHost();
    if (knownHost && segments.size() == 2 && segments.at(0) == u"join"_s) {
        const auto shareCode = segments.at(1);
        // "/join/" also gets here, with an empty code, and shows the error.
        if (!isValidShareCode(shareCode)) {
            logDeepLink(u"[DeepLink] Ignored party link with an invalid share code"_s);
            TvSnackBar::instance().error(kInvalidPartyLink);
            co_return;
        }
        logDeepLink(u"[DeepLink] Party join link detected, share code: "_s + shareCode);
        // The lookup starts with this call. Only a launch link is waited for, which holds the
        // caller until the party is stored; for a warm link the lookup runs on by itself.
        auto handling = _handlePartyJoinLink(shareCode);
        if (_handlingInitialLink)
            co_await std::move(handling);
        co_return;
    }

    if (host == siteHost()) {
        try {
            const QUrlQuery query(uri);
            // "ref" wins whenever it is present, even when empty; "invite" is read only without
            // it.
            auto code = query.hasQueryItem(u"ref"_s) ? query.queryItemValue(u"ref"_s, QUrl::FullyDecoded)
                                                     : query.queryItemValue(u"invite"_s, QUrl::FullyDecoded);
            // The prefix matches in any case, but the code is saved as it was written.
            if (!code.isEmpty() && code.toUpper().startsWith(u"TOVANA-"_s)) {
                if (code.size() > kMaxReferralCodeLength) {
                    logDeepLink(u"[DeepLink] Ignored an overlong referral code"_s);
                    co_return;
                }
                Preferences::instance().saveReferralCode(code);
                logDeepLink(u"[DeepLink] Captured referral: "_s + code);
            }
        } catch (const std::exception &error) {
            logDeepLink(u"[DeepLink] Referral processing error: "_s + QString::fromUtf8(error.what()));
        }
    }
}

QCoro::Task<> DeepLinkService::_clearPendingParty()
{
    auto &preferences = Preferences::instance();
    preferences.remove(u"pending_party_join_id"_s);
    preferences.remove(u"pending_party_join_intent"_s);
    preferences.remove(u"pending_party_join_share_code"_s);
    co_return;
}

QCoro::Task<> DeepLinkService::_handlePartyJoinLink(QString shareCode)
{
    QPointer<DeepLinkService> self(this);
    // The initial-link mark is read now: the splash waits on this very task.
    const bool fromInitialLink = _handlingInitialLink;
    // C++ forbids co_await inside a catch block, so the failure is carried out in this flag and
    // the clean-up runs below.
    bool failed = false;
    try {
        auto &preferences = Preferences::instance();
        const bool hasToken = co_await TokenProvider::instance().hasStoredToken();
        if (!self)
            co_return;
        const auto userId = co_await preferences.getUserId();
        if (!self)
            co_return;
        const bool signedIn = hasToken && userId && !userId->isEmpty();

        PublicPartyService partyService;
        auto lookup = partyService.getPartyByShareCode(shareCode);
        const auto party = co_await std::move(lookup);
        if (!self)
            co_return;
        // No party and a party without an id count alike as a failed lookup, which also clears any
        // party saved earlier.
        const auto partyId = party ? party->value(u"party_id"_s).toString() : QString();
        if (partyId.isEmpty()) {
            logDeepLink(u"[DeepLink] Party lookup failed for share code: "_s + shareCode);
            TvSnackBar::instance().error(kUnknownPartyLink);
            co_await _clearPendingParty();
            if (!self)
                co_return;
            co_return;
        }
        logDeepLink(u"[DeepLink] Resolved party: "_s + partyId + u" (authenticated: "_s
                    + (signedIn ? u"true"_s : u"false"_s) + u")"_s);
        const auto intent = party->value(u"intent"_s).toString();

        // Only a signed-in user with a warm link goes on to the screen. A launch link is stored
        // even when signed in, so that it doesn't push a screen ahead of the start-up flow.
        if (!signedIn || fromInitialLink) {
            preferences.savePartyJoinId(partyId);
            preferences.savePartyJoinShareCode(shareCode);
            // An intent left from an earlier party must not be paired with this id, so it is
            // removed when this party has none.
            if (!intent.isEmpty())
                preferences.savePartyJoinIntent(intent);
            else
                preferences.remove(u"pending_party_join_intent"_s);
            co_return;
        }

        if (auto *navigator = AppNavigator::state()) {
            QVariantMap arguments;
            arguments.insert(u"shareCode"_s, shareCode);
            navigator->push(u"PartyJoinByCodeScreen"_s, arguments);
        } else {
            logDeepLink(u"[DeepLink] Navigator null on warm link — saving to prefs as fallback"_s);
            preferences.savePartyJoinId(partyId);
            preferences.savePartyJoinShareCode(shareCode);
            if (!intent.isEmpty())
                preferences.savePartyJoinIntent(intent);
        }
    } catch (const std::exception &error) {
        logDeepLink(u"[DeepLink] Party join error: "_s + QString::fromUtf8(error.what()));
        failed = true;
    }
    // An error may come after some values were written, so all three are cleared together.
    if (failed)
        co_await _clearPendingParty();
    if (!self)
        co_return;
}

} // namespace tovana

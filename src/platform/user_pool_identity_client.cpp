/*
 * Signs people in to a user pool and keeps their session. Password sign-in runs the SRP exchange
 * in two requests; hosted sign-in sends the browser out and trades the returned code for tokens.
 * Both end in storeSession, and later calls obtain the tokens through loadSession, with refresh
 * replacing expired ones. Apart from signOut, which then does nothing, the operations throw until
 * configure has succeeded. The client can be destroyed during a wait, so methods that use members
 * afterwards hold a QPointer to _context and check it first.
 */
#include "user_pool_identity_client.h"

#include "clock.h"
#include "link_source.h"
#include "secure_store.h"
#include "srp.h"
#include "url_opener.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Without "+", "/" and "=" the text can stand in a query or form unescaped, and PKCE requires its
// challenge unpadded.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString randomUrlSafe(int bytes)
{
    // The system generator fills the whole buffer. 32 bytes become 43 characters, the shortest
    // code verifier that PKCE allows.
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64(kBase64Url));
}

// The claims of a JWT, unverified: the client only reads its own tokens'
// expiry and user name, which the service vouches for.
QJsonObject jwtClaims(const QString &token)
{
    // A signed JWT is header.payload.signature. Anything else gives an empty object, as does a
    // payload that is not JSON, so callers see missing claims rather than an exception.
    const auto parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
}

// The client goes with its root (sign-out of the app, a test's next
// set-up) while the identity service may still be answering; what is left
// of the operation then ends as a failure instead of touching it.
void requireAlive(const QPointer<QObject> &alive)
{
    // Callers point this at the client's _context member, which dies with the client. The check
    // itself reads nothing of the client, so it may run after the destruction.
    if (!alive)
        throw AuthException(u"The identity client is gone"_s);
}

QString errorText(const std::exception &error)
{
    // An AuthException carries its text as a QString; for other exceptions what() is read as
    // UTF-8.
    if (const auto *auth = dynamic_cast<const AuthException *>(&error))
        return auth->message();
    return QString::fromUtf8(error.what());
}

QString formEncode(const QList<QPair<QString, QString>> &fields)
{
    QStringList parts;
    // Both halves are escaped before joining, so a value cannot break the field structure: code
    // with the value "a+b&c" becomes code=a%2Bb%26c.
    for (const auto &[key, value] : fields)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    return parts.join(u'&');
}

// Waits for the hosted page to come back through the app's links, or for the
// time-out. Listening starts at construction, before the browser opens, so a
// page that answers at once is not missed.
class RedirectWaiter : public QObject
{
    Q_OBJECT
public:
    RedirectWaiter(QString redirectUri, qint64 timeoutMs)
        : _redirectUri(std::move(redirectUri))
    {
        // Using this object as the receiver ends the connection when the waiter is destroyed,
        // including when signInWithWebUI leaves by an exception.
        connect(&LinkSource::instance(), &LinkSource::linkReceived, this, &RedirectWaiter::onLink);
        auto *timer = Clock::instance().createTimer(this);
        // The time-out goes through the same finish as a link, with empty text, so whichever comes
        // first decides the outcome.
        connect(timer, &ClockTimer::timeout, this, [this] { finish({}); });
        timer->start(timeoutMs);
    }

    // Lets the caller see an answer that came before it began to wait; the signal alone would
    // already be gone.
    bool done = false;
    QString link; // empty after a time-out

Q_SIGNALS:
    // Emitted at most once, after done and link are set.
    void finished();

private:
    void onLink(const QString &text)
    {
        // Links for other purposes are ignored and the wait goes on. A prefix is compared because
        // the answer carries its query after the redirect address.
        if (text.startsWith(_redirectUri, Qt::CaseInsensitive))
            finish(text);
    }
    void finish(const QString &text)
    {
        // The first outcome stands: a link after the time-out, or a second link, changes nothing
        // and does not signal again.
        if (done)
            return;
        done = true;
        link = text;
        Q_EMIT finished();
    }

    QString _redirectUri;
};

} // namespace

// The address is copied into one member and then moved into the other. Members are initialised in
// the order the class declares them, not in the order of this list, so _endpoint has to be
// declared before _transport.
UserPoolIdentityClient::UserPoolIdentityClient(QUrl endpoint)
    : _endpoint(endpoint)
    , _transport(std::move(endpoint))
{
}

UserPoolIdentityClient::~UserPoolIdentityClient() = default;

bool UserPoolIdentityClient::isHostedPageRedirect(const QUrl &link)
{
    // Looks at scheme and host only, so path and query may be anything. The logout host is
    // accepted as well, since the hosted page also returns there.
    return link.scheme().compare(u"tovana"_s, Qt::CaseInsensitive) == 0
           && (link.host().compare(u"oauth"_s, Qt::CaseInsensitive) == 0
               || link.host().compare(u"logout"_s, Qt::CaseInsensitive) == 0);
}

void UserPoolIdentityClient::requireConfigured() const
{
    if (!_configured)
        throw AuthException(u"The identity client has not been configured"_s);
}

// Everything is read into locals and checked before the first member changes, so a rejected
// configuration leaves an earlier one in force. As in the other coroutines here, a failure reaches
// the caller when the task is awaited.
QCoro::Task<> UserPoolIdentityClient::configure(QString configurationJson)
{
    QJsonParseError parseError{};
    const auto document = QJsonDocument::fromJson(configurationJson.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw AuthException(u"The identity configuration is not valid JSON"_s);
    // A missing level reads as an empty object, so no step needs its own test; the check of pool
    // and client id below catches the result.
    const auto plugin = document.object()
                            .value(u"auth"_s)
                            .toObject()
                            .value(u"plugins"_s)
                            .toObject()
                            .value(u"awsCognitoAuthPlugin"_s)
                            .toObject();
    const auto pool = plugin.value(u"CognitoUserPool"_s).toObject().value(u"Default"_s).toObject();
    const auto oauth = plugin.value(u"Auth"_s).toObject().value(u"Default"_s).toObject().value(u"OAuth"_s).toObject();

    const auto poolId = pool.value(u"PoolId"_s).toString();
    const auto clientId = pool.value(u"AppClientId"_s).toString();
    const auto separator = poolId.indexOf(u'_');
    // The id must have text on both sides of its first underscore. In "eu-west-1_Ab12" the
    // separator is at 9 and the name is "Ab12"; "_Ab12", "Ab12_" and "Ab12" are refused.
    if (clientId.isEmpty() || separator <= 0 || separator == poolId.size() - 1)
        throw AuthException(u"The identity configuration has no usable user pool"_s);

    _poolId = poolId;
    // The SRP hashes use only this part after the underscore, not the full id.
    _poolName = poolId.mid(separator + 1);
    _clientId = clientId;
    // The hosted sign-in settings may be missing. They are then empty, and signInWithWebUI refuses
    // while password sign-in still works.
    _webDomain = oauth.value(u"WebDomain"_s).toString();
    _redirectUri = oauth.value(u"SignInRedirectURI"_s).toString();
    // Cleared first, so that configuring again does not pile up scopes.
    _scopes.clear();
    for (const auto &scope : oauth.value(u"Scopes"_s).toArray())
        _scopes << scope.toString();
    // Set last, once the members that requireConfigured vouches for are filled.
    _configured = true;
    qCDebug(lcIdentity) << "[Identity] Configured for pool" << _poolId;
    co_return;
}

// ---- the stored session ----

QCoro::Task<std::optional<UserPoolIdentityClient::StoredSession>> UserPoolIdentityClient::loadSession()
{
    QPointer<QObject> alive(&_context);
    // The flag tells "not read yet" from "read, and nobody is signed in"; an empty _session alone
    // could mean either.
    if (!_sessionLoaded) {
        auto read = SecureStore::instance().read(QString::fromLatin1(kSessionKey));
        const auto text = co_await std::move(read);
        requireAlive(alive);
        // Set only after the read has succeeded, so that a store that throws is asked again by the
        // next call.
        _sessionLoaded = true;
        _session.reset();
        if (text) {
            // Damaged text parses to an empty object, fails the token check below and counts as
            // signed out.
            const auto json = QJsonDocument::fromJson(text->toUtf8()).object();
            StoredSession session;
            session.username = json.value(u"username"_s).toString();
            session.idToken = json.value(u"idToken"_s).toString();
            session.accessToken = json.value(u"accessToken"_s).toString();
            session.refreshToken = json.value(u"refreshToken"_s).toString();
            // A missing expiry reads as 0, which is long past, so the tokens are refreshed at
            // their next use.
            session.expiresAtMs = json.value(u"expiresAtMs"_s).toInteger();
            // The ID token and the refresh token are the minimum for a session; a missing access
            // token does not void it.
            if (!session.idToken.isEmpty() && !session.refreshToken.isEmpty())
                _session = session;
        }
    }
    const auto session = _session;
    co_return session;
}

QCoro::Task<> UserPoolIdentityClient::storeSession(StoredSession session)
{
    QPointer<QObject> alive(&_context);
    const QJsonObject json{{u"username"_s, session.username},
                           {u"idToken"_s, session.idToken},
                           {u"accessToken"_s, session.accessToken},
                           {u"refreshToken"_s, session.refreshToken},
                           {u"expiresAtMs"_s, session.expiresAtMs}};
    const auto text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    auto write = SecureStore::instance().write(QString::fromLatin1(kSessionKey), text);
    // The store is written before the member changes. If the write throws, memory keeps the
    // previous session and does not claim one that a restart would lose.
    co_await std::move(write);
    requireAlive(alive);
    _session = session;
    // Memory is now current, so loadSession need not read back what was just written.
    _sessionLoaded = true;
}

QCoro::Task<> UserPoolIdentityClient::clearSession()
{
    // Memory goes first, the reverse of storeSession: calls made while the removal is pending, or
    // after it failed, already find nobody signed in.
    _session.reset();
    // Marked as loaded so that a later loadSession does not fetch the entry from the store again.
    _sessionLoaded = true;
    auto remove = SecureStore::instance().remove(QString::fromLatin1(kSessionKey));
    // No member is used after this wait, so no check for a destroyed client is needed.
    co_await std::move(remove);
}

namespace {
qint64 expiryOf(const QString &idToken, qint64 expiresInSeconds)
{
    // The default of -1 covers a token without a readable expiry and leads to the fallback below.
    const auto exp = jwtClaims(idToken).value(u"exp"_s).toInteger(-1);
    // The claim counts seconds and the clock milliseconds: 1700000000 becomes 1700000000000.
    if (exp > 0)
        return exp * 1000;
    // Counted from the moment the answer is handled. The callers' default of 3600 seconds adds
    // 3600000 ms.
    return Clock::instance().nowMs() + expiresInSeconds * 1000;
}
} // namespace

// Works on its own copy of the session and returns it updated. If the request fails or brings no
// ID token, the exception leaves before storeSession, and the stored session stays as it was.
QCoro::Task<UserPoolIdentityClient::StoredSession> UserPoolIdentityClient::refresh(StoredSession session)
{
    QPointer<QObject> alive(&_context);
    qCDebug(lcIdentity) << "[Identity] Refreshing the session";
    QJsonObject body{{u"AuthFlow"_s, u"REFRESH_TOKEN_AUTH"_s},
                     {u"ClientId"_s, _clientId},
                     {u"AuthParameters"_s, QJsonObject{{u"REFRESH_TOKEN"_s, session.refreshToken}}}};
    const QString operation = u"InitiateAuth"_s;
    auto request = _transport.call(operation, body);
    const auto answer = co_await std::move(request);
    requireAlive(alive);
    const auto result = answer.value(u"AuthenticationResult"_s).toObject();
    const auto idToken = result.value(u"IdToken"_s).toString();
    if (idToken.isEmpty())
        throw AuthException(u"The identity service gave no tokens"_s);
    session.idToken = idToken;
    session.accessToken = result.value(u"AccessToken"_s).toString();
    // The service sends a refresh token here only when it replaces the old one. Overwriting with
    // the empty text would make the next loadSession from the store reject the session.
    if (const auto rotated = result.value(u"RefreshToken"_s).toString(); !rotated.isEmpty())
        session.refreshToken = rotated;
    session.expiresAtMs = expiryOf(idToken, result.value(u"ExpiresIn"_s).toInteger(3600));
    auto store = storeSession(session);
    // storeSession throws if the client went away during the write; after it only the local copy
    // is used.
    co_await std::move(store);
    qCDebug(lcIdentity) << "[Identity] Session refreshed, ID token length" << idToken.size();
    co_return session;
}

// For operations that need a live access token. Unlike fetchAuthSession it throws when nobody is
// signed in or the refresh fails, as such an operation cannot go on without a token.
QCoro::Task<UserPoolIdentityClient::StoredSession> UserPoolIdentityClient::validSession()
{
    QPointer<QObject> alive(&_context);
    requireConfigured();
    auto load = loadSession();
    auto stored = co_await std::move(load);
    requireAlive(alive);
    if (!stored)
        throw AuthException(u"No user is signed in"_s);
    // At the exact moment of expiry the tokens already count as expired.
    if (Clock::instance().nowMs() < stored->expiresAtMs)
        co_return *stored;
    auto refreshing = refresh(*stored);
    auto session = co_await std::move(refreshing);
    requireAlive(alive);
    co_return session;
}

// Reports a missing user or a failed refresh in the result instead of throwing, so callers can
// tell "signed out" from "signed in without usable tokens". A missing configuration or a failing
// store read still throws.
QCoro::Task<AuthSession> UserPoolIdentityClient::fetchAuthSession(bool forceRefresh)
{
    QPointer<QObject> alive(&_context);
    requireConfigured();
    auto load = loadSession();
    auto stored = co_await std::move(load);
    requireAlive(alive);
    AuthSession result;
    if (!stored) {
        result.tokensError = u"No user is signed in"_s;
        co_return result;
    }
    result.isSignedIn = true;
    StoredSession session = *stored;
    // forceRefresh replaces tokens that are still valid, for instance to pick up changed claims.
    if (forceRefresh || Clock::instance().nowMs() >= session.expiresAtMs) {
        try {
            auto refreshing = refresh(session);
            session = co_await std::move(refreshing);
            // If the client is gone, this throw is caught below like a failed refresh. That path
            // uses only locals, so it can still return a result.
            requireAlive(alive);
        } catch (const std::exception &error) {
            // The person stays signed in; only the tokens are unavailable
            // until they sign in again.
            qCWarning(lcIdentity) << "[Identity] Session refresh failed:" << errorText(error);
            result.tokensError = errorText(error);
            co_return result;
        }
    }
    // The session is the stored one or its refreshed copy, so these tokens belong together.
    result.tokens = UserPoolTokens{session.idToken, session.accessToken, session.refreshToken};
    co_return result;
}

// ---- sign-in ----

QCoro::Task<SignInResult> UserPoolIdentityClient::adoptAuthenticationResult(QString username, QJsonObject answer)
{
    const auto result = answer.value(u"AuthenticationResult"_s).toObject();
    // No tokens means the service wants something more, or sent nothing usable.
    if (result.isEmpty()) {
        const auto challenge = answer.value(u"ChallengeName"_s).toString();
        // Neither tokens nor a step: nothing the person could act on.
        if (challenge.isEmpty())
            UserPoolTransport::unreadable(u"sign-in"_s, 200);
        qCDebug(lcIdentity) << "[Identity] Sign-in needs a further step:" << challenge;
        SignInResult next;
        // One challenge has a step name of the app's own; others pass through under the service's
        // name, so callers must expect values outside AuthNextStep.
        next.nextStep = challenge == u"NEW_PASSWORD_REQUIRED"_s ? QString::fromLatin1(AuthNextStep::NewPasswordRequired)
                                                                : challenge;
        co_return next;
    }
    StoredSession session;
    // This is the name as the person typed it, which can differ from the user id the service uses
    // in the exchange.
    session.username = username;
    session.idToken = result.value(u"IdToken"_s).toString();
    session.accessToken = result.value(u"AccessToken"_s).toString();
    session.refreshToken = result.value(u"RefreshToken"_s).toString();
    // A first sign-in must bring a refresh token, whereas refresh can fall back on the one it
    // already holds.
    if (session.idToken.isEmpty() || session.refreshToken.isEmpty())
        throw AuthException(u"The identity service gave no tokens"_s);
    session.expiresAtMs = expiryOf(session.idToken, result.value(u"ExpiresIn"_s).toInteger(3600));
    auto store = storeSession(session);
    co_await std::move(store);
    qCDebug(lcIdentity) << "[Identity] Signed in, ID token length" << session.idToken.size();
    co_return SignInResult{true, QString::fromLatin1(AuthNextStep::Done)};
}

// Runs in two requests: the first sends the public value A and receives the challenge, the second
// answers with a signature that only someone who knows the password can compute. The password
// itself is not sent.
QCoro::Task<SignInResult> UserPoolIdentityClient::signIn(QString username, QString password)
{
    QPointer<QObject> alive(&_context);
    requireConfigured();
    auto load = loadSession();
    // An existing session blocks the sign-in, even one with expired tokens; the caller has to sign
    // out first.
    const bool signedIn = (co_await std::move(load)).has_value();
    requireAlive(alive);
    if (signedIn)
        throw AuthException(u"A user is already signed in."_s, AuthError::AlreadySignedIn);

    qCDebug(lcIdentity) << "[Identity] Signing in with the secure remote password exchange";
    // The block spans both rounds, because an unconfirmed account or a required reset can be
    // reported in either. Those two become next steps, while other failures go on to the caller.
    try {
        // Fresh for each attempt and kept in this coroutine; the service sees only A.
        const auto a = srp::randomSecretHex();
        const auto A = srp::clientPublic(a);
        const QJsonObject start{{u"AuthFlow"_s, u"USER_SRP_AUTH"_s},
                                {u"ClientId"_s, _clientId},
                                {u"AuthParameters"_s, QJsonObject{{u"USERNAME"_s, username}, {u"SRP_A"_s, A}}}};
        const QString initiate = u"InitiateAuth"_s;
        auto first = _transport.call(initiate, start);
        const auto challenge = co_await std::move(first);
        requireAlive(alive);
        // The service may answer with tokens or another step at once, which needs no password
        // proof.
        if (challenge.value(u"ChallengeName"_s).toString() != u"PASSWORD_VERIFIER"_s) {
            auto adopt = adoptAuthenticationResult(username, challenge);
            co_return co_await std::move(adopt);
        }

        const auto parameters = challenge.value(u"ChallengeParameters"_s).toObject();
        const auto B = parameters.value(u"SRP_B"_s).toString();
        const auto salt = parameters.value(u"SALT"_s).toString();
        const auto secretBlock = parameters.value(u"SECRET_BLOCK"_s).toString();
        const auto userIdForSrp = parameters.value(u"USER_ID_FOR_SRP"_s).toString();
        QString u;
        try {
            // The protocol demands a stop when B or u is zero modulo the prime. A B that is empty
            // or not hex makes isZeroModPrime throw the same exception type, so it ends in the
            // same message.
            if (userIdForSrp.isEmpty() || secretBlock.isEmpty() || srp::isZeroModPrime(B))
                throw std::invalid_argument("bad challenge");
            u = srp::scrambler(A, B);
            if (srp::isZeroModPrime(u))
                throw std::invalid_argument("bad challenge");
        } catch (const std::invalid_argument &) {
            throw AuthException(u"The identity service sent an unusable sign-in challenge"_s);
        }
        // The hash takes the id from the challenge, not the typed name, which may be an alias such
        // as an e-mail address. With the typed name the signature would not match.
        const auto x = srp::passwordHash(salt, _poolName, userIdForSrp, password);
        const auto key = srp::sessionKey(srp::clientSecret(B, x, a, u), u);
        // Read once and kept as text, because the signed stamp and the one sent must agree to the
        // character.
        const auto timestamp = srp::claimTimestamp(Clock::instance().now());
        // The signature covers the decoded bytes of the secret block, while the answer returns the
        // block in the base64 form it came in.
        const auto signature = srp::claimSignature(key, _poolName, userIdForSrp,
                                                   QByteArray::fromBase64(secretBlock.toLatin1()), timestamp)
                                   .toBase64();

        // The user name here must be the id that was hashed and signed above.
        const QJsonObject responses{{u"USERNAME"_s, userIdForSrp},
                                    {u"PASSWORD_CLAIM_SECRET_BLOCK"_s, secretBlock},
                                    {u"TIMESTAMP"_s, timestamp},
                                    {u"PASSWORD_CLAIM_SIGNATURE"_s, QString::fromLatin1(signature)}};
        const QJsonObject respond{{u"ChallengeName"_s, u"PASSWORD_VERIFIER"_s},
                                  {u"ClientId"_s, _clientId},
                                  {u"ChallengeResponses"_s, responses}};
        const QString respondOperation = u"RespondToAuthChallenge"_s;
        auto second = _transport.call(respondOperation, respond);
        const auto answer = co_await std::move(second);
        requireAlive(alive);
        auto adopt = adoptAuthenticationResult(username, answer);
        // Awaited inside the try block, so the handlers below also see what the awaited step
        // throws; returning the task unawaited would bypass them.
        co_return co_await std::move(adopt);
    } catch (const UserNotConfirmedException &) {
        qCDebug(lcIdentity) << "[Identity] Sign-in needs a confirmed sign-up";
        // Reported as a result and not as an error, so that the caller can lead the person on to
        // the confirmation.
        co_return SignInResult{false, QString::fromLatin1(AuthNextStep::ConfirmSignUp)};
    } catch (const PasswordResetRequiredException &) {
        qCDebug(lcIdentity) << "[Identity] Sign-in needs a password reset";
        co_return SignInResult{false, QString::fromLatin1(AuthNextStep::ResetPassword)};
    }
}

// Runs the OAuth authorisation code flow with PKCE: open the page, wait for the redirect, check
// it, then exchange its code for tokens. Nothing is stored until the tokens have arrived, so a
// failure on the way leaves no session behind.
QCoro::Task<SignInResult> UserPoolIdentityClient::signInWithWebUI(QString provider, bool preferPrivateSession)
{
    QPointer<QObject> alive(&_context);
    requireConfigured();
    if (_webDomain.isEmpty() || _redirectUri.isEmpty())
        throw AuthException(u"Hosted sign-in is not configured"_s);
    auto load = loadSession();
    const bool signedIn = (co_await std::move(load)).has_value();
    requireAlive(alive);
    if (signedIn)
        throw AuthException(u"A user is already signed in."_s, AuthError::AlreadySignedIn);

    // The domain may be configured with or without a scheme; a bare host gets https.
    QString origin = _webDomain.contains(u"://"_s) ? _webDomain : u"https://"_s + _webDomain;
    // Trailing slashes are cut because the paths appended below begin with one.
    while (origin.endsWith(u'/'))
        origin.chop(1);

    // The verifier stays here until the token request; the browser carries only its SHA-256 hash.
    // A code picked up on the way back is useless without it.
    const auto verifier = randomUrlSafe(32);
    const auto challenge = QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(kBase64Url));
    // Ties the returning link to this attempt; it is compared before the code is used.
    const auto state = randomUrlSafe(32);

    QUrl authorize(origin + u"/oauth2/authorize"_s);
    QUrlQuery query;
    query.addQueryItem(u"response_type"_s, u"code"_s);
    query.addQueryItem(u"client_id"_s, _clientId);
    query.addQueryItem(u"redirect_uri"_s, _redirectUri);
    query.addQueryItem(u"state"_s, state);
    query.addQueryItem(u"identity_provider"_s, provider);
    query.addQueryItem(u"scope"_s, _scopes.join(u' '));
    query.addQueryItem(u"code_challenge"_s, challenge);
    query.addQueryItem(u"code_challenge_method"_s, u"S256"_s);
    authorize.setQuery(query);

    // The desktop's default browser decides for itself whether a window is
    // private; the wish is only noted.
    qCDebug(lcIdentity) << "[Identity] Opening the hosted sign-in page for" << provider
                        << "private session preferred:" << preferPrivateSession;
    // Created before the browser opens, and living in this coroutine's frame until the method
    // ends.
    RedirectWaiter waiter(_redirectUri, kHostedSignInTimeoutMs);
    if (!UrlOpener::instance().open(authorize))
        throw AuthException(u"The sign-in page could not be opened"_s);
    // The answer may arrive while open is still running. Its signal has then passed, and waiting
    // for it now would never end.
    if (!waiter.done)
        co_await qCoro(&waiter, &RedirectWaiter::finished);
    requireAlive(alive);
    // An empty link stands for the time-out, which is reported like a cancellation: a closed
    // browser page sends no sign of its own.
    if (waiter.link.isEmpty()) {
        qCDebug(lcIdentity) << "[Identity] The hosted sign-in page did not come back";
        throw UserCancelledException(u"The sign-in was cancelled"_s);
    }

    const QUrlQuery answer(QUrl(waiter.link).query());
    if (answer.hasQueryItem(u"error"_s)) {
        const auto error = answer.queryItemValue(u"error"_s, QUrl::FullyDecoded);
        qCDebug(lcIdentity) << "[Identity] The hosted sign-in page answered with an error:" << error;
        // The page's own explanation becomes the message when there is one.
        const auto description = answer.queryItemValue(u"error_description"_s, QUrl::FullyDecoded);
        throw UserCancelledException(description.isEmpty() ? u"The sign-in was cancelled"_s : description);
    }
    // A link from an older attempt, or one not started here, carries a different state or none,
    // and its code must not be exchanged.
    if (answer.queryItemValue(u"state"_s, QUrl::FullyDecoded) != state) {
        qCWarning(lcIdentity) << "[Identity] The hosted sign-in answer belongs to another attempt; refused";
        throw AuthException(u"The sign-in answer did not match this attempt"_s);
    }
    const auto code = answer.queryItemValue(u"code"_s, QUrl::FullyDecoded);
    if (code.isEmpty())
        throw AuthException(u"The sign-in page gave no authorisation code"_s);

    // OAuth requires the redirect address to equal the one in the authorise request. The verifier
    // lets the service compare its hash with the challenge sent earlier.
    const auto form = formEncode({{u"grant_type"_s, u"authorization_code"_s},
                                  {u"client_id"_s, _clientId},
                                  {u"code"_s, code},
                                  {u"redirect_uri"_s, _redirectUri},
                                  {u"code_verifier"_s, verifier}})
                          .toLatin1();
    auto exchange = _transport.postForm(QUrl(origin + u"/oauth2/token"_s), form);
    const auto tokens = co_await std::move(exchange);
    requireAlive(alive);

    StoredSession session;
    session.idToken = tokens.value(u"id_token"_s).toString();
    session.accessToken = tokens.value(u"access_token"_s).toString();
    session.refreshToken = tokens.value(u"refresh_token"_s).toString();
    if (session.idToken.isEmpty() || session.refreshToken.isEmpty())
        throw AuthException(u"The identity service gave no tokens"_s);
    const auto claims = jwtClaims(session.idToken);
    // No name was typed in this flow, so it comes from the token, with the subject id as the
    // fallback.
    session.username = claims.value(u"cognito:username"_s).toString(claims.value(u"sub"_s).toString());
    session.expiresAtMs = expiryOf(session.idToken, tokens.value(u"expires_in"_s).toInteger(3600));
    auto store = storeSession(session);
    co_await std::move(store);
    requireAlive(alive);
    qCDebug(lcIdentity) << "[Identity] Hosted sign-in complete, ID token length" << session.idToken.size();
    co_return SignInResult{true, QString::fromLatin1(AuthNextStep::Done)};
}

// ---- sign-up, confirmation, password reset ----

QCoro::Task<SignUpResult> UserPoolIdentityClient::signUp(QString username, QString password,
                                                         QList<AuthUserAttribute> attributes)
{
    QPointer<QObject> alive(&_context);
    requireConfigured();
    QJsonArray userAttributes;
    // The service expects a list of name and value objects, not one object keyed by name.
    for (const auto &attribute : attributes)
        userAttributes.append(QJsonObject{{u"Name"_s, attribute.key}, {u"Value"_s, attribute.value}});
    const QJsonObject body{{u"ClientId"_s, _clientId},
                           {u"Username"_s, username},
                           {u"Password"_s, password},
                           {u"UserAttributes"_s, userAttributes}};
    const QString operation = u"SignUp"_s;
    auto request = _transport.call(operation, body);
    const auto answer = co_await std::move(request);
    requireAlive(alive);
    SignUpResult result;
    // A missing flag reads as false, so in doubt the caller is sent to the confirmation step.
    result.isSignUpComplete = answer.value(u"UserConfirmed"_s).toBool();
    result.nextStep = QString::fromLatin1(result.isSignUpComplete ? AuthNextStep::Done : AuthNextStep::ConfirmSignUp);
    result.userId = answer.value(u"UserSub"_s).toString();
    qCDebug(lcIdentity) << "[Identity] Signed up; next step" << result.nextStep;
    co_return result;
}

// Returning at all means success, as a failing request throws. No member is used after the wait,
// so no QPointer is held; the same goes for the three methods that follow.
QCoro::Task<SignUpResult> UserPoolIdentityClient::confirmSignUp(QString username, QString code)
{
    requireConfigured();
    const QJsonObject body{{u"ClientId"_s, _clientId}, {u"Username"_s, username}, {u"ConfirmationCode"_s, code}};
    const QString operation = u"ConfirmSignUp"_s;
    auto request = _transport.call(operation, body);
    co_await std::move(request);
    co_return SignUpResult{true, QString::fromLatin1(AuthNextStep::Done), {}};
}

QCoro::Task<> UserPoolIdentityClient::resendSignUpCode(QString username)
{
    requireConfigured();
    const QJsonObject body{{u"ClientId"_s, _clientId}, {u"Username"_s, username}};
    const QString operation = u"ResendConfirmationCode"_s;
    auto request = _transport.call(operation, body);
    co_await std::move(request);
}

QCoro::Task<ResetPasswordResult> UserPoolIdentityClient::resetPassword(QString username)
{
    requireConfigured();
    const QJsonObject body{{u"ClientId"_s, _clientId}, {u"Username"_s, username}};
    const QString operation = u"ForgotPassword"_s;
    auto request = _transport.call(operation, body);
    co_await std::move(request);
    // False because nothing has been reset yet: the service has only been asked for a code, which
    // confirmResetPassword takes together with the new password.
    co_return ResetPasswordResult{false, QString::fromLatin1(AuthNextStep::ConfirmResetPasswordWithCode)};
}

// Neither signs the person in nor touches a stored session; a signIn with the new password has to
// follow.
QCoro::Task<> UserPoolIdentityClient::confirmResetPassword(QString username, QString newPassword, QString code)
{
    requireConfigured();
    const QJsonObject body{{u"ClientId"_s, _clientId},
                           {u"Username"_s, username},
                           {u"ConfirmationCode"_s, code},
                           {u"Password"_s, newPassword}};
    const QString operation = u"ConfirmForgotPassword"_s;
    auto request = _transport.call(operation, body);
    co_await std::move(request);
}

// ---- the signed-in user ----

QCoro::Task<QList<AuthUserAttribute>> UserPoolIdentityClient::fetchUserAttributes()
{
    QPointer<QObject> alive(&_context);
    // Also checks the configuration, and refreshes expired tokens before the access token is used.
    auto sessionTask = validSession();
    const auto session = co_await std::move(sessionTask);
    requireAlive(alive);
    const QJsonObject body{{u"AccessToken"_s, session.accessToken}};
    const QString operation = u"GetUser"_s;
    auto request = _transport.call(operation, body);
    const auto answer = co_await std::move(request);
    requireAlive(alive);
    QList<AuthUserAttribute> attributes;
    // Keeps the service's order; an answer without attributes gives an empty list.
    for (const auto &entry : answer.value(u"UserAttributes"_s).toArray()) {
        const auto object = entry.toObject();
        attributes.append({object.value(u"Name"_s).toString(), object.value(u"Value"_s).toString()});
    }
    co_return attributes;
}

// Ends the local session even when the service cannot be reached, unlike deleteUser. With nobody
// signed in it skips the request and still clears the store.
QCoro::Task<> UserPoolIdentityClient::signOut()
{
    QPointer<QObject> alive(&_context);
    if (!_configured)
        co_return;
    auto load = loadSession();
    const auto session = co_await std::move(load);
    requireAlive(alive);
    if (session) {
        try {
            // The refresh token is the one to revoke, since it is what could obtain new tokens.
            const QJsonObject body{{u"Token"_s, session->refreshToken}, {u"ClientId"_s, _clientId}};
            const QString operation = u"RevokeToken"_s;
            auto request = _transport.call(operation, body);
            co_await std::move(request);
            requireAlive(alive);
        } catch (const std::exception &error) {
            // The local session goes regardless; the service lets the
            // tokens lapse on their own.
            qCWarning(lcIdentity) << "[Identity] Revoking the session failed:" << errorText(error);
        }
    }
    // Checked again because the handler above also swallows the exception of the check inside the
    // try block, and clearSession is about to touch members.
    requireAlive(alive);
    auto clear = clearSession();
    co_await std::move(clear);
    qCDebug(lcIdentity) << "[Identity] Signed out";
}

// The local session goes only after the service has accepted the deletion. If the request fails,
// the exception leaves first and the person stays signed in, able to try again.
QCoro::Task<> UserPoolIdentityClient::deleteUser()
{
    QPointer<QObject> alive(&_context);
    auto sessionTask = validSession();
    const auto session = co_await std::move(sessionTask);
    requireAlive(alive);
    const QJsonObject body{{u"AccessToken"_s, session.accessToken}};
    const QString operation = u"DeleteUser"_s;
    auto request = _transport.call(operation, body);
    co_await std::move(request);
    requireAlive(alive);
    // The account's tokens are of no further use, so both the memory copy and the store entry are
    // dropped.
    auto clear = clearSession();
    co_await std::move(clear);
    qCDebug(lcIdentity) << "[Identity] Account deleted";
}

} // namespace tovana

#include "user_pool_identity_client.moc"

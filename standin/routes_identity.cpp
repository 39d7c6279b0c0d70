/*
 * Imitates a Cognito user pool in memory: a JSON API on one address, chosen by request header, and
 * an OAuth code flow for the hosted sign-in page. A password sign-in takes two calls, where
 * initiateAuth() stores a challenge and respondToChallenge() uses it up and checks the proof. Both
 * kinds of sign-in end in issueTokens(), which opens a session that the refresh token and the
 * access token point to. Revoking marks that session, so refreshing and the calls that take an
 * access token fail from then on. Accounts are keyed by lower-case email, while tokens and
 * sessions name them by `sub`.
 */
#include "routes_identity.h"

#include "routes_users.h"

#include "platform/clock.h"
#include "platform/srp.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {

// The longer of the two code lifetimes, which is why expireCodes() goes back by this one.
constexpr qint64 kConfirmationCodeLifetimeMs = 24LL * 3600 * 1000;
constexpr qint64 kResetCodeLifetimeMs = 3600LL * 1000;
// Limits the time between the redirect from the hosted page and the exchange of its code at the
// token endpoint.
constexpr qint64 kGrantLifetimeMs = 5LL * 60 * 1000;
// URL-safe and without padding, as PKCE writes its S256 challenge. With "=" at the end, the
// comparison in tokenEndpoint() would fail for a correct verifier.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Goes through text() and not json() so that the answer can carry the content type of the AWS JSON
// protocol.
Response answer(const QJsonObject &body, int status = 200)
{
    return Response::text(QJsonDocument(body).toJson(QJsonDocument::Compact), status, "application/x-amz-json-1.1");
}

// Errors of the JSON API share status 400; clients tell them apart by `__type`, so these names are
// part of the contract.
Response refuse(const QString &type, const QString &message)
{
    return answer(QJsonObject{{u"__type"_s, type}, {u"message"_s, message}}, 400);
}

// The argument counts random bytes, not characters: 12 bytes become 16 characters, 24 become 32
// and 48 become 64. The buffer starts uninitialized and is filled completely before it is read.
QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64(kBase64Url));
}

// Uses ordinary padded base64, so 64 bytes become 88 characters. The text itself is the key in
// `_challenges`, and the client must send it back unchanged.
QString randomSecretBlock()
{
    QByteArray raw(64, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toBase64());
}

bool looksLikeEmail(const QString &text)
{
    const auto at = text.indexOf(u'@');
    return at > 0 && text.indexOf(u'.', at) > at + 1 && !text.endsWith(u'.') && !text.contains(u' ');
}

// Collects the differences of the whole array before deciding, so for equal lengths the time does
// not show where the first wrong byte is. Different lengths return at once.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= char(a[i] ^ b[i]);
    return diff == 0;
}

void echo(bool enabled, const QString &line)
{
    // Qt::endl also flushes, so a code shows up immediately even when the output goes to a pipe.
    if (enabled)
        QTextStream(stdout) << "[identity] " << line << Qt::endl;
}

} // namespace

IdentityArea::IdentityArea(StandinBackend &backend)
    : _backend(backend)
{
    // The suspended account is seeded as confirmed like the other two, so this area lets it sign
    // in.
    for (const auto *demo : {&backend.demo(), &backend.second(), &backend.suspended()}) {
        Account account;
        account.sub = demo->userId;
        account.email = demo->email;
        account.confirmed = true;
        account.attributes = {{u"name"_s, demo->firstName + u' ' + demo->lastName},
                              {u"given_name"_s, demo->firstName},
                              {u"family_name"_s, demo->lastName}};
        // Must follow the assignment of `sub`, because the password hash includes it.
        setPassword(account, QString::fromLatin1(kDemoPassword));
        _accounts.insert(demo->email.toLower(), account);
    }
    const auto &demo = backend.demo();
    // The hosted page shows no form; it signs in whichever account this address names.
    hostedPageEmail = demo.email;

    auto &http = backend.http();
    http.route("POST", u"/identity"_s, [this](const Request &r) { return dispatch(r); });
    http.route("GET", u"/oauth2/authorize"_s, [this](const Request &r) { return authorizePage(r); });
    http.route("POST", u"/oauth2/token"_s, [this](const Request &r) { return tokenEndpoint(r); });
}

// ---- accounts ----

void IdentityArea::setPassword(Account &account, const QString &password)
{
    // Takes what follows the first underscore, so "region_Abc" gives "Abc". Without an underscore
    // indexOf() returns -1 and the whole id is used.
    QString poolName = poolId.mid(poolId.indexOf(u'_') + 1);
    account.salt = srp::randomSecretHex(16);
    // The account keeps a salt and a verifier, not the password. The hash covers the pool name and
    // `sub`, so changing `poolId` afterwards makes existing passwords fail.
    account.verifier = srp::verifier(srp::passwordHash(account.salt, poolName, account.sub, password));
}

// Does not check for an existing account: the same address would be replaced, so signUp() looks
// first. The given password is not held to the length rule here.
QString IdentityArea::addAccount(const QString &email, const QString &password, bool confirmed,
                                 const QMap<QString, QString> &attributes)
{
    Account account;
    account.sub = QUuid::createUuid().toString(QUuid::WithoutBraces);
    account.email = email;
    account.confirmed = confirmed;
    account.attributes = attributes;
    // The address lives in `account.email`; left among the attributes it would appear twice in
    // getUser().
    account.attributes.remove(u"email"_s);
    setPassword(account, password);
    _accounts.insert(email.toLower(), account);
    return account.sub;
}

// Returns a pointer into the map, so changes made through it are kept. It must not be used after
// the account is removed. Lower-casing here has to match the key used on insertion.
IdentityArea::Account *IdentityArea::find(const QString &email)
{
    auto it = _accounts.find(email.toLower());
    return it == _accounts.end() ? nullptr : &it.value();
}

// Walks through the accounts because the map is keyed by email, and tokens and sessions know just
// the `sub`.
IdentityArea::Account *IdentityArea::findBySub(const QString &sub)
{
    for (auto &account : _accounts) {
        if (account.sub == sub)
            return &account;
    }
    return nullptr;
}

bool IdentityArea::hasAccount(const QString &email) const
{
    return _accounts.contains(email.toLower());
}

// For an unknown address value() gives a default Account, so this and the lookups below return its
// defaults instead of failing.
bool IdentityArea::isConfirmed(const QString &email) const
{
    return _accounts.value(email.toLower()).confirmed;
}

QString IdentityArea::subjectOf(const QString &email) const
{
    return _accounts.value(email.toLower()).sub;
}

// Lets a caller read the code that would otherwise arrive by email. It is empty once the sign-up
// has been confirmed.
QString IdentityArea::confirmationCode(const QString &email) const
{
    return _accounts.value(email.toLower()).confirmationCode;
}

QString IdentityArea::resetCode(const QString &email) const
{
    return _accounts.value(email.toLower()).resetCode;
}

void IdentityArea::expireCodes(const QString &email)
{
    // The lifetime checks use a strict comparison, hence the extra millisecond. Going back 24
    // hours also exceeds the one-hour limit of the reset code, so one call expires both kinds.
    if (auto *account = find(email))
        account->codesIssuedAtMs = Clock::instance().nowMs() - kConfirmationCodeLifetimeMs - 1;
}

// An empty address revokes everyone's sessions. An address without an account yields an empty
// `sub`, which no issued session carries, so nothing changes.
void IdentityArea::revokeSessions(const QString &email)
{
    const QString sub = email.isEmpty() ? QString() : subjectOf(email);
    for (auto &session : _sessions) {
        // Marks the session and keeps it, so its tokens are still found and are refused as
        // revoked.
        if (email.isEmpty() || session.sub == sub)
            session.revoked = true;
    }
}

QString IdentityArea::newCode(Account &account, const char *purpose)
{
    // bounded() excludes its upper limit, so the number has at most six digits and is padded with
    // zeros: 42 becomes "000042".
    const auto code = u"%1"_s.arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QChar(u'0'));
    // Sets the issue time but not the code itself; the caller stores the result as confirmation or
    // reset code.
    account.codesIssuedAtMs = Clock::instance().nowMs();
    echo(echoCodes, u"%1 code for %2: %3"_s.arg(QString::fromLatin1(purpose), account.email, code));
    return code;
}

QJsonObject IdentityArea::deliveryDetails(const Account &account) const
{
    const auto at = account.email.indexOf(u'@');
    const auto masked = account.email.left(1) + u"***"_s + account.email.mid(at);
    return QJsonObject{{u"Destination"_s, masked}, {u"DeliveryMedium"_s, u"EMAIL"_s}, {u"AttributeName"_s, u"email"_s}};
}

QJsonObject IdentityArea::issueTokens(const Account &account, QString sessionId)
{
    QJsonObject result;
    // An empty session id means a new sign-in, which gets a session and a refresh token. When
    // refreshing, the caller passes the existing id and the result has no RefreshToken, so the
    // client goes on using the one it has.
    if (sessionId.isEmpty()) {
        sessionId = randomToken(12);
        _sessions.insert(sessionId, Session{account.sub, false});
        const auto refresh = randomToken(48);
        _refreshTokens.insert(refresh, sessionId);
        result.insert(u"RefreshToken"_s, refresh);
    }
    QJsonObject idClaims{{u"cognito:username"_s, account.sub},
                         {u"email_verified"_s, true},
                         {u"aud"_s, clientId},
                         {u"token_use"_s, u"id"_s},
                         {u"auth_time"_s, Clock::instance().nowMs() / 1000}};
    for (auto it = account.attributes.begin(); it != account.attributes.end(); ++it) {
        // `identities` is kept out of the ID token, though getUser() still returns it.
        if (it.key() != u"identities"_s)
            idClaims.insert(it.key(), it.value());
    }
    // `sid` ties the token to its session, which is how accessTokenOwner() notices a revocation
    // before the token expires. `token_use` separates it from the ID token, and the random `jti`
    // makes tokens issued in the same second differ.
    const QJsonObject accessClaims{{u"token_use"_s, u"access"_s},
                                   {u"sid"_s, sessionId},
                                   {u"client_id"_s, clientId},
                                   {u"username"_s, account.sub},
                                   {u"jti"_s, randomToken(12)}};
    auto &tokens = _backend.tokens();
    result.insert(u"IdToken"_s, tokens.issue(account.sub, account.email, tokenLifetimeSeconds, idClaims));
    result.insert(u"AccessToken"_s, tokens.issue(account.sub, account.email, tokenLifetimeSeconds, accessClaims));
    result.insert(u"ExpiresIn"_s, tokenLifetimeSeconds);
    result.insert(u"TokenType"_s, u"Bearer"_s);
    return result;
}

// ---- the JSON API ----

Response IdentityArea::dispatch(const Request &request)
{
    const auto target = QString::fromLatin1(request.header("x-amz-target"));
    const QString prefix = u"AWSCognitoIdentityProviderService."_s;
    if (!target.startsWith(prefix))
        return refuse(u"UnknownOperationException"_s, u"Missing or unknown X-Amz-Target"_s);
    // From "AWSCognitoIdentityProviderService.SignUp" this leaves "SignUp".
    const auto operation = target.mid(prefix.size());
    const auto body = request.jsonBody();
    const auto client = body.value(u"ClientId"_s);
    // Some operations, such as GetUser, identify the caller by access token, so a missing ClientId
    // is let through. One that is present must match.
    if (!client.isUndefined() && client.toString() != clientId)
        return refuse(u"ResourceNotFoundException"_s, u"User pool client %1 does not exist."_s.arg(client.toString()));

    if (operation == u"SignUp"_s)
        return signUp(body);
    if (operation == u"ConfirmSignUp"_s)
        return confirmSignUp(body);
    if (operation == u"ResendConfirmationCode"_s) {
        // Its answers tell an address with an account from one without.
        if (!_resends.take(_backend.callerKey(request), Clock::instance().nowMs()))
            return refuse(u"LimitExceededException"_s, u"Attempt limit exceeded, please try after some time."_s);
        // The limit above is asked before the address is looked up, so its refusal reads the same
        // for known and unknown addresses.
        return resendCode(body);
    }
    if (operation == u"InitiateAuth"_s)
        return initiateAuth(body);
    if (operation == u"RespondToAuthChallenge"_s)
        return respondToChallenge(body);
    if (operation == u"ForgotPassword"_s)
        return forgotPassword(body);
    if (operation == u"ConfirmForgotPassword"_s)
        return confirmForgotPassword(body);
    if (operation == u"GetUser"_s)
        return getUser(body);
    if (operation == u"GlobalSignOut"_s)
        return globalSignOut(body);
    if (operation == u"RevokeToken"_s)
        return revokeToken(body);
    if (operation == u"DeleteUser"_s)
        return deleteUser(body);
    return refuse(u"UnknownOperationException"_s, u"Unknown operation "_s + operation);
}

Response IdentityArea::signUp(const QJsonObject &body)
{
    const auto email = body.value(u"Username"_s).toString().trimmed();
    const auto password = body.value(u"Password"_s).toString();
    // The username is the email address. It was trimmed above, as it is in the other operations
    // that take a username, so stray spaces do not make a second account.
    if (!looksLikeEmail(email))
        return refuse(u"InvalidParameterException"_s, u"Username should be an email."_s);
    if (password.size() < 8)
        return refuse(u"InvalidPasswordException"_s,
                      u"Password did not conform with policy: Password not long enough"_s);
    if (find(email))
        return refuse(u"UsernameExistsException"_s, u"An account with the given email already exists."_s);
    QMap<QString, QString> attributes;
    for (const auto &entry : body.value(u"UserAttributes"_s).toArray()) {
        const auto object = entry.toObject();
        // When a name occurs twice, the later value replaces the earlier one.
        attributes.insert(object.value(u"Name"_s).toString(), object.value(u"Value"_s).toString());
    }
    addAccount(email, password, false, attributes);
    // Looks the account up again because the code must be written to the stored one and
    // addAccount() returns just the id. It was inserted a line earlier, so find() cannot return
    // null.
    auto &account = *find(email);
    echo(echoCodes, u"signed up "_s + email);
    account.confirmationCode = newCode(account, "Confirmation");
    return answer(QJsonObject{{u"UserConfirmed"_s, false},
                              {u"UserSub"_s, account.sub},
                              {u"CodeDeliveryDetails"_s, deliveryDetails(account)}});
}

Response IdentityArea::confirmSignUp(const QJsonObject &body)
{
    auto *account = find(body.value(u"Username"_s).toString().trimmed());
    if (!account)
        return refuse(u"UserNotFoundException"_s, u"Username/client id combination not found."_s);
    if (account->confirmed)
        return refuse(u"NotAuthorizedException"_s, u"User cannot be confirmed. Current status is CONFIRMED"_s);
    const auto code = body.value(u"ConfirmationCode"_s).toString().trimmed();
    // The check for an empty code matters for accounts made by addAccount() without one: a request
    // without a code would otherwise equal the empty stored value. A wrong code is reported as a
    // mismatch even when the time has also run out.
    if (account->confirmationCode.isEmpty() || code != account->confirmationCode)
        return refuse(u"CodeMismatchException"_s, u"Invalid verification code provided, please try again."_s);
    if (Clock::instance().nowMs() - account->codesIssuedAtMs > kConfirmationCodeLifetimeMs)
        return refuse(u"ExpiredCodeException"_s, u"Invalid code provided, please request a code again."_s);
    account->confirmed = true;
    account->confirmationCode.clear();
    return answer({});
}

Response IdentityArea::resendCode(const QJsonObject &body)
{
    auto *account = find(body.value(u"Username"_s).toString().trimmed());
    if (!account)
        return refuse(u"UserNotFoundException"_s, u"Username/client id combination not found."_s);
    if (account->confirmed)
        return refuse(u"InvalidParameterException"_s, u"User is already confirmed."_s);
    // Replaces the earlier code, so just the newest one works, and restarts its 24 hours.
    account->confirmationCode = newCode(*account, "Confirmation");
    return answer(QJsonObject{{u"CodeDeliveryDetails"_s, deliveryDetails(*account)}});
}

// Either starts an SRP sign-in, whose answer goes to respondToChallenge(), or trades a refresh
// token for new tokens in this one call.
Response IdentityArea::initiateAuth(const QJsonObject &body)
{
    const auto flow = body.value(u"AuthFlow"_s).toString();
    const auto parameters = body.value(u"AuthParameters"_s).toObject();
    if (flow == u"USER_SRP_AUTH"_s) {
        const auto *account = find(parameters.value(u"USERNAME"_s).toString().trimmed());
        if (!account)
            return refuse(u"UserNotFoundException"_s, u"User does not exist."_s);
        const auto A = parameters.value(u"SRP_A"_s).toString();
        bool usable = false;
        try {
            // A value that is zero modulo the prime must be refused: the shared secret would then
            // be zero whatever the password is. Text that makes the check throw is treated as
            // unusable too.
            usable = !srp::isZeroModPrime(A);
        } catch (const std::exception &) {
            usable = false;
        }
        if (!usable)
            return refuse(u"InvalidParameterException"_s, u"SRP_A is not valid."_s);
        // A fresh secret `b` for each attempt. `B` is derived from it and the verifier, so the
        // client can reach the same key just with the right password.
        const auto b = srp::randomSecretHex();
        const auto B = srp::serverPublic(b, account->verifier);
        const auto secretBlock = randomSecretBlock();
        // Keeps the email and not the pointer, since the account may be deleted before the answer
        // comes. The verifier is read again then, so a password reset in between makes this
        // challenge fail.
        _challenges.insert(secretBlock, PendingChallenge{account->email, A, B, b});
        // The client must hash with USER_ID_FOR_SRP, which is the `sub` used in setPassword();
        // hashing the typed email would give another signature.
        const QJsonObject challenge{{u"SALT"_s, account->salt},
                                    {u"SRP_B"_s, B},
                                    {u"SECRET_BLOCK"_s, secretBlock},
                                    {u"USER_ID_FOR_SRP"_s, account->sub},
                                    {u"USERNAME"_s, account->sub}};
        return answer(QJsonObject{{u"ChallengeName"_s, u"PASSWORD_VERIFIER"_s}, {u"ChallengeParameters"_s, challenge}});
    }
    if (flow == u"REFRESH_TOKEN_AUTH"_s || flow == u"REFRESH_TOKEN"_s) {
        const auto token = parameters.value(u"REFRESH_TOKEN"_s).toString();
        const auto sessionId = _refreshTokens.value(token);
        const auto session = _sessions.value(sessionId);
        // An unknown token finds an empty session id and gets the same answer as a revoked one.
        if (sessionId.isEmpty() || session.revoked)
            return refuse(u"NotAuthorizedException"_s, u"Refresh Token has been revoked"_s);
        // The session stores just the `sub`, and the account behind it may have been deleted
        // since.
        const auto *account = findBySub(session.sub);
        if (!account)
            return refuse(u"NotAuthorizedException"_s, u"User does not exist."_s);
        const auto result = issueTokens(*account, sessionId);
        return answer(QJsonObject{{u"AuthenticationResult"_s, result}});
    }
    return refuse(u"InvalidParameterException"_s, flow + u" flow not enabled for this client"_s);
}

Response IdentityArea::respondToChallenge(const QJsonObject &body)
{
    if (body.value(u"ChallengeName"_s).toString() != u"PASSWORD_VERIFIER"_s)
        return refuse(u"InvalidParameterException"_s, u"Unsupported challenge"_s);
    const auto responses = body.value(u"ChallengeResponses"_s).toObject();
    const auto secretBlock = responses.value(u"PASSWORD_CLAIM_SECRET_BLOCK"_s).toString();
    // take() removes the challenge, so a secret block works for one answer, right or wrong.
    // Another try has to start with InitiateAuth.
    const auto pending = _challenges.take(secretBlock);
    auto *account = find(pending.email);
    // An unknown block yields an empty challenge, caught by its empty email. USERNAME must be the
    // `sub` handed out with the challenge, not the email address.
    if (pending.email.isEmpty() || !account || responses.value(u"USERNAME"_s).toString() != account->sub)
        return refuse(u"NotAuthorizedException"_s, u"Invalid session for the user."_s);

    // Must be cut from the pool id exactly as in setPassword(), because the name goes into both
    // the password hash and the signature.
    const QString poolName = poolId.mid(poolId.indexOf(u'_') + 1);
    // Repeats the client's calculation from the server's side: the scrambler from `A` and `B`, the
    // session key from the verifier and `b`, then the signature over pool name, `sub`, decoded
    // block and timestamp. The signatures agree when the client's password matches the verifier.
    const auto u = srp::scrambler(pending.A, pending.B);
    const auto key = srp::sessionKey(srp::serverSecret(pending.A, account->verifier, u, pending.b), u);
    const auto expected = srp::claimSignature(key, poolName, account->sub,
                                              QByteArray::fromBase64(secretBlock.toLatin1()),
                                              responses.value(u"TIMESTAMP"_s).toString());
    const auto given = QByteArray::fromBase64(responses.value(u"PASSWORD_CLAIM_SIGNATURE"_s).toString().toLatin1());
    if (!sameBytes(expected, given))
        return refuse(u"NotAuthorizedException"_s, u"Incorrect username or password."_s);
    // Comes after the password check, so just someone who knows the password learns that the
    // account is unconfirmed.
    if (!account->confirmed)
        return refuse(u"UserNotConfirmedException"_s, u"User is not confirmed."_s);
    const auto result = issueTokens(*account);
    return answer(QJsonObject{{u"ChallengeParameters"_s, QJsonObject{}}, {u"AuthenticationResult"_s, result}});
}

Response IdentityArea::forgotPassword(const QJsonObject &body)
{
    auto *account = find(body.value(u"Username"_s).toString().trimmed());
    if (!account)
        return refuse(u"UserNotFoundException"_s, u"Username/client id combination not found."_s);
    // The old password goes on working until confirmForgotPassword() replaces it. Asking again
    // overwrites the earlier reset code.
    account->resetCode = newCode(*account, "Password reset");
    return answer(QJsonObject{{u"CodeDeliveryDetails"_s, deliveryDetails(*account)}});
}

Response IdentityArea::confirmForgotPassword(const QJsonObject &body)
{
    auto *account = find(body.value(u"Username"_s).toString().trimmed());
    if (!account)
        return refuse(u"UserNotFoundException"_s, u"Username/client id combination not found."_s);
    const auto code = body.value(u"ConfirmationCode"_s).toString().trimmed();
    // An account that never asked for a reset has an empty code, which must not match a request
    // that leaves the code out.
    if (account->resetCode.isEmpty() || code != account->resetCode)
        return refuse(u"CodeMismatchException"_s, u"Invalid verification code provided, please try again."_s);
    if (Clock::instance().nowMs() - account->codesIssuedAtMs > kResetCodeLifetimeMs)
        return refuse(u"ExpiredCodeException"_s, u"Invalid code provided, please request a code again."_s);
    const auto password = body.value(u"Password"_s).toString();
    // A password that is too short returns before the code is cleared, so the client can try again
    // with the same code.
    if (password.size() < 8)
        return refuse(u"InvalidPasswordException"_s,
                      u"Password does not conform to policy: Password not long enough"_s);
    // Makes a new salt as well as a new verifier; clearing the code afterwards keeps it from being
    // used a second time.
    setPassword(*account, password);
    account->resetCode.clear();
    return answer({});
}

// Returns the account, or null after filling `refusal`, which must point to a Response. Callers
// pass that response on unchanged.
IdentityArea::Account *IdentityArea::accessTokenOwner(const QJsonObject &body, Response *refusal)
{
    const auto claims = _backend.tokens().verify(body.value(u"AccessToken"_s).toString());
    // An ID token also verifies as issued by this backend, so its `token_use` is what keeps it
    // from being accepted here.
    if (!claims || claims->value(u"token_use"_s).toString() != u"access"_s) {
        *refusal = refuse(u"NotAuthorizedException"_s, u"Invalid Access Token"_s);
        return nullptr;
    }
    const auto session = _sessions.value(claims->value(u"sid"_s).toString());
    auto *account = findBySub(claims->value(u"sub"_s).toString());
    // An unknown `sid` gives a default session with an empty `sub`, so it is refused along with
    // revoked sessions and deleted accounts.
    if (session.sub.isEmpty() || session.revoked || !account) {
        *refusal = refuse(u"NotAuthorizedException"_s, u"Access Token has been revoked"_s);
        return nullptr;
    }
    return account;
}

Response IdentityArea::getUser(const QJsonObject &body)
{
    Response refusal;
    const auto *account = accessTokenOwner(body, &refusal);
    if (!account)
        return refusal;
    // These three are kept outside `account->attributes` and so are added by hand. The value for
    // email_verified is the text "true", since attribute values are strings here.
    QJsonArray attributes{QJsonObject{{u"Name"_s, u"sub"_s}, {u"Value"_s, account->sub}},
                          QJsonObject{{u"Name"_s, u"email"_s}, {u"Value"_s, account->email}},
                          QJsonObject{{u"Name"_s, u"email_verified"_s}, {u"Value"_s, u"true"_s}}};
    for (auto it = account->attributes.begin(); it != account->attributes.end(); ++it)
        attributes.append(QJsonObject{{u"Name"_s, it.key()}, {u"Value"_s, it.value()}});
    return answer(QJsonObject{{u"Username"_s, account->sub}, {u"UserAttributes"_s, attributes}});
}

Response IdentityArea::globalSignOut(const QJsonObject &body)
{
    Response refusal;
    const auto *account = accessTokenOwner(body, &refusal);
    if (!account)
        return refusal;
    // Ends every session of the account, not just the one that asked. revokeSessions() reads an
    // empty address as everyone, so the address passed must not be empty.
    revokeSessions(account->email);
    return answer({});
}

Response IdentityArea::revokeToken(const QJsonObject &body)
{
    // An unknown token changes nothing and still gets a success answer. A known one ends its whole
    // session, so access tokens from that session are refused as well.
    const auto sessionId = _refreshTokens.value(body.value(u"Token"_s).toString());
    if (auto it = _sessions.find(sessionId); it != _sessions.end())
        it->revoked = true;
    return answer({});
}

Response IdentityArea::deleteUser(const QJsonObject &body)
{
    Response refusal;
    const auto *account = accessTokenOwner(body, &refusal);
    if (!account)
        return refusal;
    // Copied because `account` points into the map and is invalid once the entry is removed.
    const auto email = account->email;
    const auto sub = account->sub;
    // Must come before the removal: revokeSessions() finds the `sub` through the account, and
    // without it no session would match.
    revokeSessions(email);
    _accounts.remove(email.toLower());
    // The backend forgets the person with the identity account, so the
    // address names no account any more and can sign up again.
    if (auto *users = _backend.area<UsersArea>())
        users->people.remove(sub);
    echo(echoCodes, u"deleted "_s + email);
    return answer({});
}

// ---- the hosted sign-in page ----

Response IdentityArea::authorizePage(const Request &request)
{
    const auto value = [&](const QString &key) { return request.query.queryItemValue(key, QUrl::FullyDecoded); };
    // An address the pool does not know never receives a code or an error.
    if (value(u"client_id"_s) != clientId || value(u"redirect_uri"_s) != redirectUri)
        return Response::text("Invalid client or redirect address", 400);

    // The client id and redirect address have been checked above, so from here on errors travel
    // back to the client in the redirect's query.
    QUrlQuery back;
    const auto state = value(u"state"_s);
    const auto *account = find(hostedPageEmail);
    // PKCE with S256 is required, so a request without a challenge gets an error instead of a
    // code.
    if (!hostedPageError.isEmpty() || value(u"response_type"_s) != u"code"_s
        || value(u"code_challenge_method"_s) != u"S256"_s || value(u"code_challenge"_s).isEmpty() || !account) {
        // A preset `hostedPageError` wins over the rest. Otherwise an existing account means the
        // parameters were wrong, and a missing one counts as denied access.
        const auto error = !hostedPageError.isEmpty() ? hostedPageError
                           : account                  ? u"invalid_request"_s
                                                      : u"access_denied"_s;
        back.addQueryItem(u"error"_s, error);
    } else {
        const auto code = randomToken(24);
        // Stores the challenge and redirect address with the code, because tokenEndpoint()
        // compares both with what the client sends later.
        _grants.insert(code, HostedGrant{account->sub, redirectUri, value(u"code_challenge"_s),
                                         Clock::instance().nowMs() + kGrantLifetimeMs});
        back.addQueryItem(u"code"_s, code);
    }
    // Returned unchanged, with errors too, so the client can match the answer to its own request.
    if (!state.isEmpty())
        back.addQueryItem(u"state"_s, state);
    QUrl target(redirectUri);
    // Replaces any query the configured redirect address already has.
    target.setQuery(back);
    Response r;
    r.status = 302;
    r.withHeader("Location", target.toString(QUrl::FullyEncoded).toUtf8());
    return r;
}

Response IdentityArea::tokenEndpoint(const Request &request)
{
    // This endpoint takes a form-encoded body, as OAuth prescribes, unlike the JSON of the other
    // API.
    const QUrlQuery form(QString::fromUtf8(request.body));
    const auto value = [&](const QString &key) { return form.queryItemValue(key, QUrl::FullyDecoded); };
    const auto invalid = [](const QString &error) { return Response::json(QJsonObject{{u"error"_s, error}}, 400); };
    if (value(u"client_id"_s) != clientId)
        return invalid(u"invalid_client"_s);
    if (value(u"grant_type"_s) != u"authorization_code"_s)
        return invalid(u"unsupported_grant_type"_s);
    // Removes the code before the checks below, so a failed exchange uses it up and the client
    // must go through the page again.
    const auto grant = _grants.take(value(u"code"_s));
    const auto verifier = value(u"code_verifier"_s);
    // Recomputes the S256 challenge from the verifier. A SHA-256 hash has 32 bytes, which gives 43
    // characters without padding.
    const auto challenge = QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(kBase64Url));
    // An unknown or used code yields a default grant, caught by its empty `sub`. The one error
    // name does not tell the client which condition failed.
    if (grant.sub.isEmpty() || grant.expiresAtMs < Clock::instance().nowMs()
        || value(u"redirect_uri"_s) != grant.redirectUri || verifier.isEmpty() || challenge != grant.challenge)
        return invalid(u"invalid_grant"_s);
    const auto *account = findBySub(grant.sub);
    if (!account)
        return invalid(u"invalid_grant"_s);
    // Passes no session id, so this opens a new session and the result includes the refresh token
    // read below.
    const auto tokens = issueTokens(*account);
    return Response::json(QJsonObject{{u"id_token"_s, tokens.value(u"IdToken"_s)},
                                      {u"access_token"_s, tokens.value(u"AccessToken"_s)},
                                      {u"refresh_token"_s, tokens.value(u"RefreshToken"_s)},
                                      {u"expires_in"_s, tokens.value(u"ExpiresIn"_s)},
                                      {u"token_type"_s, u"Bearer"_s}});
}

} // namespace tovana::standin

#include "standin_backend.h"

#include "platform/clock.h"
#include "routes.h"
#include "routes_direct_messages.h"
#include "routes_users.h"

#include <QDateTime>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStandin, "tovana.standin")

using namespace Qt::StringLiterals;

namespace tovana::standin {

StandinBackend::StandinBackend(QObject *parent)
    : QObject(parent)
{
    registerCoreRoutes();
    installAllRoutes(*this);
    // Taken from the shared clock that isSuspended() also reads, so advancing that clock by more
    // than three days ends the ban.
    const auto ends = Clock::instance().now().toUTC().addDays(3);
    suspensions.insert(
        _suspended.userId,
        QJsonObject{{u"is_banned"_s, true},
                    {u"ban_type"_s, u"temporary_ban"_s},
                    {u"ban_reason"_s, u"harassment"_s},
                    {u"ban_expires_at"_s, ends.toString(Qt::ISODate)},
                    // No length in the text: the screen counts the time left
                    // itself, and a fixed "3 days" soon disagrees with it.
                    {u"ban_message"_s, u"Your account has been suspended after reports of harassment."_s},
                    {u"can_appeal"_s, true},
                    {u"is_device_banned"_s, false}});
}

bool StandinBackend::isSuspended(const QString &userId) const
{
    // The answer is worked out on each call and an expired record stays in the hash. No record, or
    // one whose "is_banned" is not true, means not suspended.
    const auto found = suspensions.constFind(userId);
    if (found == suspensions.constEnd() || !found->value(u"is_banned"_s).toBool())
        return false;
    // Another or a missing "ban_type" has no end, so its expiry date is not looked at.
    if (found->value(u"ban_type"_s).toString() != u"temporary_ban"_s)
        return true;
    const auto ends = QDateTime::fromString(found->value(u"ban_expires_at"_s).toString(), Qt::ISODateWithMs);
    // A temporary ban with a missing or unreadable date keeps holding. At exactly the end time the
    // ban is over.
    return !ends.isValid() || ends > Clock::instance().now();
}

QString StandinBackend::suspendedToken(qint64 lifetimeSeconds) const
{
    // The token itself verifies like the others; it is authorize() that turns the account away.
    return _tokens.issue(_suspended.userId, _suspended.email, lifetimeSeconds);
}

bool StandinBackend::listen(quint16 port)
{
    if (!_http.listen(port))
        return false;
    // With port 0 the system picks the port, so the origin is asked for only after listening has
    // succeeded.
    if (auto *users = area<UsersArea>())
        users->serveSeededAvatarsFrom(origin());
    return true;
}

void StandinBackend::setDown(bool down)
{
    // A second setDown(true) must stop here, or it would read ports from servers already closed
    // and lose the saved ones.
    if (_down == down)
        return;
    _down = down;
    auto *messages = area<DirectMessagesArea>();
    if (down) {
        _httpPortWhileDown = _http.port();
        _http.close();
        // The hold can take the port only after the server has let go of it, and the number has to
        // be read before closing.
        _httpHold = std::make_unique<PortHold>(_httpPortWhileDown);
        if (messages) {
            _socketPortWhileDown = messages->socket().port();
            messages->socket().close();
            _socketHold = std::make_unique<PortHold>(_socketPortWhileDown);
        }
        qCInfo(lcStandin) << "stand-in down";
        return;
    }
    // Each hold is released before its server listens again, as the port would otherwise still be
    // taken.
    _httpHold.reset();
    _http.listen(_httpPortWhileDown);
    _socketHold.reset();
    if (messages)
        messages->socket().listen(_socketPortWhileDown);
    qCInfo(lcStandin) << "stand-in up again";
}

QString StandinBackend::demoToken(qint64 lifetimeSeconds) const
{
    return _tokens.issue(_demo.userId, _demo.email, lifetimeSeconds);
}

QString StandinBackend::secondToken(qint64 lifetimeSeconds) const
{
    return _tokens.issue(_second.userId, _second.email, lifetimeSeconds);
}

std::optional<StandinBackend::Caller> StandinBackend::authorize(const Request &request, Response *rejection) const
{
    auto who = authenticate(request, rejection);
    // The token is checked first, so a bad one gets 401 and only a verified caller can get the 403
    // for suspension. The caller may pass null for `rejection` and just gets nothing back.
    if (who && isSuspended(who->userId)) {
        if (rejection) {
            *rejection = Response::json(
                QJsonObject{{u"error"_s, u"account_suspended"_s}, {u"message"_s, u"This account is suspended"_s}}, 403);
        }
        return std::nullopt;
    }
    return who;
}

std::optional<StandinBackend::Caller> StandinBackend::authenticate(const Request &request, Response *rejection) const
{
    const auto header = QString::fromLatin1(request.header("authorization"));
    if (!header.startsWith(u"Bearer "_s)) {
        if (rejection)
            *rejection = Response::json(QJsonObject{{u"message"_s, u"Unauthorized"_s}}, 401);
        return std::nullopt;
    }
    // "Bearer " is seven characters long, so "Bearer abc" leaves "abc" to verify.
    const auto claims = _tokens.verify(header.mid(7));
    if (!claims) {
        if (rejection)
            *rejection = Response::json(QJsonObject{{u"message"_s, u"Invalid token"_s}}, 401);
        return std::nullopt;
    }
    return Caller{claims->value(u"sub"_s).toString(), *claims};
}

QString StandinBackend::callerKey(const Request &request) const
{
    // Uses authenticate() so that a suspended person still counts under their own id. The two
    // prefixes keep a user id and an address from ever sharing a key.
    if (const auto who = authenticate(request, nullptr))
        return u"person:"_s + who->userId;
    return u"address:"_s + request.peer;
}

std::optional<StandinBackend::Caller> StandinBackend::authenticateOwn(const Request &request, Response *rejection) const
{
    auto who = authenticate(request, rejection);
    if (who && namesSomeoneElse(request, *who)) {
        if (rejection)
            *rejection = Response::error(403, u"You can only act on your own account"_s);
        return std::nullopt;
    }
    return who;
}

std::optional<StandinBackend::Caller> StandinBackend::authorizeOwn(const Request &request, Response *rejection) const
{
    auto who = authorize(request, rejection);
    if (who && namesSomeoneElse(request, *who)) {
        if (rejection)
            *rejection = Response::error(403, u"You can only act on your own account"_s);
        return std::nullopt;
    }
    return who;
}

bool StandinBackend::namesSomeoneElse(const Request &request, const Caller &caller)
{
    // Query and body are checked separately: a matching id in one does not excuse a different one
    // in the other. A request that names nobody passes.
    const auto fromQuery = request.query.queryItemValue(u"user_id"_s, QUrl::FullyDecoded);
    if (!fromQuery.isEmpty() && fromQuery != caller.userId)
        return true;
    const auto body = request.jsonBody();
    const auto fromBody = body.value(u"user_id"_s);
    return fromBody.isString() && fromBody.toString() != caller.userId;
}

void StandinBackend::registerCoreRoutes()
{
    // Answers without asking for a token.
    _http.route("GET", u"/health"_s, [](const Request &) {
        return Response::json(QJsonObject{{u"status"_s, u"ok"_s}});
    });
}

} // namespace tovana::standin

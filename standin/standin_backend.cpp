#include "standin_backend.h"

#include "routes.h"

using namespace Qt::StringLiterals;

namespace tovana::standin {

StandinBackend::StandinBackend(QObject *parent)
    : QObject(parent)
{
    registerCoreRoutes();
    installAllRoutes(*this);
}

bool StandinBackend::listen(quint16 port)
{
    return _http.listen(port);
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
    const auto header = QString::fromLatin1(request.header("authorization"));
    if (!header.startsWith(u"Bearer "_s)) {
        if (rejection)
            *rejection = Response::json(QJsonObject{{u"message"_s, u"Unauthorized"_s}}, 401);
        return std::nullopt;
    }
    const auto claims = _tokens.verify(header.mid(7));
    if (!claims) {
        if (rejection)
            *rejection = Response::json(QJsonObject{{u"message"_s, u"Invalid token"_s}}, 401);
        return std::nullopt;
    }
    return Caller{claims->value(u"sub"_s).toString(), *claims};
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
    const auto fromQuery = request.query.queryItemValue(u"user_id"_s, QUrl::FullyDecoded);
    if (!fromQuery.isEmpty() && fromQuery != caller.userId)
        return true;
    const auto body = request.jsonBody();
    const auto fromBody = body.value(u"user_id"_s);
    return fromBody.isString() && fromBody.toString() != caller.userId;
}

void StandinBackend::registerCoreRoutes()
{
    _http.route("GET", u"/health"_s, [](const Request &) {
        return Response::json(QJsonObject{{u"status"_s, u"ok"_s}});
    });
}

} // namespace tovana::standin

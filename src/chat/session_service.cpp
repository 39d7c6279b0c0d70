/*
 * Asks the backend for a person's earlier chat sessions and turns the answer into a
 * SessionsResponse. The caller's token is checked first, then the GET runs through retryRequest
 * with the token that check returned, and finally the status, the timestamps and the whole JSON
 * are examined in that order. An empty token or a refused status returns nullopt early, while a
 * std::exception thrown along the way is logged and ends in nullopt too.
 */
#include "session_service.h"

#include "foundation/api_error.h"
#include "foundation/log_redaction.h"

#include <QJsonArray>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSessionService, "tovana.chat.pastsessions")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// A session time must be text or a number; anything else makes the whole
// list unreadable rather than silently dropping the time.
void checkSessionTimes(const QJsonObject &json)
{
    // A missing or non-array list passes here and is left to SessionsResponse::fromJson.
    const auto sessions = json.value(u"sessions"_s);
    if (!sessions.isArray())
        return;
    for (const auto &entry : sessions.toArray()) {
        // An entry that is no object becomes an empty one, so its time is undefined and passes.
        // Text and 12.5 pass as well; true or a nested list throws.
        const auto time = entry.toObject().value(u"timestamp"_s);
        if (!time.isUndefined() && !time.isNull() && !time.isString() && !time.isDouble())
            throw std::runtime_error("a session timestamp is neither text nor a number");
    }
}
} // namespace

QCoro::Task<std::optional<SessionsResponse>> SessionService::getPastSessions(QPointer<QObject> context, QString userId,
                                                                             QString token, int offset, int limit)
{
    try {
        const auto validToken = co_await _authenticationService.validateAndRefreshToken(context, token);
        if (validToken.isEmpty())
            co_return std::nullopt;

        // Named first: GCC 12 drops a reference on the captures of a temporary
        // lambda passed inside a co_await expression.
        const RequestFunction request = [this, userId, validToken, offset, limit]() -> QCoro::Task<HttpResponse> {
            logRequest(u"GET"_s, u"getPastSessions?user_id="_s + userId);
            QueryParams query; // built by insert: brace lists misbehave in coroutines on GCC 12
            query.insert(u"user_id"_s, userId);
            // Without a positive limit the offset is dropped too: offset 20 with limit 0 sends the
            // user id alone, with limit 10 it sends offset=20 and limit=10.
            if (limit > 0) {
                query.insert(u"offset"_s, QString::number(offset));
                query.insert(u"limit"_s, QString::number(limit));
            }
            auto answer = co_await makeGetRequest(u"getPastSessions"_s, validToken, query);
            logResponse(u"getPastSessions"_s, answer);
            co_return answer;
        };
        const auto response = co_await retryRequest(request);

        if (!kOnlyOk.accepts(response.statusCode)) {
            qCWarning(lcSessionService).noquote()
                << u"❌ SessionService.getPastSessions: API returned status %1"_s.arg(response.statusCode);
            qCWarning(lcSessionService).noquote() << u"❌ SessionService.getPastSessions: Response body: %1"_s.arg(
                LogRedaction::bodiesLogged() ? LogRedaction::body(response.body)
                                             : u"<%1 bytes>"_s.arg(response.body.size()));
            co_return std::nullopt;
        }
        const auto json = parseJsonResponse(response.text());
        // Runs inside the try block, so its throw becomes a logged nullopt for the caller.
        checkSessionTimes(json);
        co_return SessionsResponse::fromJson(json);
    } catch (const std::exception &e) {
        qCWarning(lcSessionService).noquote()
            << u"❌ SessionService.getPastSessions: Exception caught: %1"_s.arg(QString::fromUtf8(e.what()));
        qCWarning(lcSessionService).noquote()
            << u"❌ SessionService.getPastSessions: Error type: %1"_s.arg(QString::fromLatin1(typeid(e).name()));
    }
    co_return std::nullopt;
}

} // namespace tovana

#include "routes_chat.h"

#include "routes_chat_account.h"
#include "routes_chat_package.h"

#include "platform/clock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {

QByteArray dataLine(const QJsonObject &object)
{
    return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n";
}

QByteArray phaseEvent(const QString &phase, const QString &status, const QString &title, const QString &description,
                      int durationMs = -1)
{
    QJsonObject object{{u"type"_s, u"phase"_s},
                       {u"phase"_s, phase},
                       {u"status"_s, status},
                       {u"title"_s, title},
                       {u"description"_s, description}};
    if (durationMs >= 0)
        object.insert(u"duration_ms"_s, durationMs);
    return "event: phase\n" + dataLine(object);
}

QByteArray token(const QString &text)
{
    return dataLine(QJsonObject{{u"token"_s, text}});
}

QString answerFor(const QString &message)
{
    const auto lower = message.toLower();
    if (lower.contains(u"sleep"_s))
        return u"Sleep often follows the shape of the day before it. A short wind-down without screens, the same "
               u"bedtime most nights and a cool, dark room tend to help more than any single trick. What does your "
               u"last hour before bed usually look like?"_s;
    if (lower.contains(u"hello"_s) || lower.contains(u"hi"_s))
        return u"Hello! It's good to hear from you. How has your day been so far?"_s;
    return u"Thank you for sharing that with me. It sounds like there is a lot on your mind right now. "
           u"Sometimes naming the one thing that weighs the most makes the rest feel lighter. "
           u"What would you say that one thing is today?"_s;
}

QString nowIso()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

QList<QByteArray> ChatArea::answerEvents(const QString &message)
{
    QList<QByteArray> events;
    events.append(phaseEvent(u"understanding"_s, u"running"_s, u"Understanding"_s, u"Reading your message"_s));
    events.append(token(u"<thinking>"_s));
    events.append(token(u"The person wrote about something that matters to them; answer warmly and ask one "
                        u"open question."_s));
    events.append(token(u"</thinking>"_s));
    events.append(phaseEvent(u"understanding"_s, u"completed"_s, u"Understanding"_s, u"Reading your message"_s, 420));
    events.append(phaseEvent(u"responding"_s, u"running"_s, u"Responding"_s, u"Writing a reply"_s));
    // Words with their following blank, as a model streams them.
    static const QRegularExpression words(u"\\S+\\s*"_s);
    auto it = words.globalMatch(answerFor(message));
    while (it.hasNext())
        events.append(token(it.next().captured(0)));
    events.append(phaseEvent(u"responding"_s, u"completed"_s, u"Responding"_s, u"Writing a reply"_s, 1200));
    events.append("data: [DONE]\n\n");
    return events;
}

QList<Chunk> ChatArea::answerChunks(const QString &message) const
{
    QList<Chunk> chunks;
    for (const auto &event : answerEvents(message))
        chunks.append(Chunk{event, eventPauseMs});
    return chunks;
}

Response ChatArea::streamAnswer(const QString &message) const
{
    Response response;
    response.status = 200;
    response.withHeader("Content-Type", "text/event-stream");
    response.withHeader("Cache-Control", "no-cache");
    response.chunks = answerChunks(message);
    return response;
}

std::optional<QString> ChatArea::sessionOwner(const QString &sessionId) const
{
    if (const auto *package = _backend.area<ChatPackageArea>()) {
        if (const auto seeded = package->history.constFind(sessionId); seeded != package->history.cend())
            return seeded->userId;
    }
    for (auto it = activeSessions.cbegin(); it != activeSessions.cend(); ++it) {
        if (it.value().value(u"session_id"_s).toString() == sessionId)
            return it.key();
    }
    if (const auto *account = _backend.area<ChatAccountArea>()) {
        for (auto it = account->sessions.cbegin(); it != account->sessions.cend(); ++it) {
            for (const auto &entry : it.value()) {
                if (entry.toObject().value(u"session_id"_s).toString() == sessionId)
                    return it.key();
            }
        }
    }
    if (const auto claim = sessionClaims.constFind(sessionId); claim != sessionClaims.cend())
        return *claim;
    return std::nullopt;
}

bool ChatArea::claimSession(const QString &sessionId, const QString &userId)
{
    if (const auto owner = sessionOwner(sessionId))
        return *owner == userId;
    sessionClaims.insert(sessionId, userId);
    return true;
}

void ChatArea::recordExchange(const QString &userId, const QString &sessionId, const QString &message)
{
    const double now = double(Clock::instance().nowMs()) / 1000.0;
    auto &thread = threads[userId];
    const int n = ++_messageCounter;
    thread.append(QJsonObject{{u"message_text"_s, message},
                              {u"sender"_s, u"user"_s},
                              {u"timestamp"_s, now},
                              {u"message_id"_s, u"msg-%1"_s.arg(n)},
                              {u"session_id"_s, sessionId},
                              {u"is_saved"_s, false}});
    thread.append(QJsonObject{{u"message_text"_s, answerFor(message)},
                              {u"sender"_s, u"assistant"_s},
                              {u"timestamp"_s, now + 0.5},
                              {u"assistant_message_id"_s, u"ans-%1"_s.arg(n)},
                              {u"session_id"_s, sessionId},
                              {u"is_saved"_s, false}});
}

ChatArea::ChatArea(StandinBackend &backend)
    : _backend(backend)
{
    auto &http = backend.http();

    http.route("POST", u"/createDailySession"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        if (StandinBackend::namesSomeoneElse(r, *who))
            return Response::error(403, u"You can only act on your own account"_s);
        const auto body = r.jsonBody();
        if (!body.value(u"user_id"_s).isString())
            return Response::json(QJsonObject{{u"error"_s, u"user_id is required"_s}}, 400);

        const auto sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QJsonObject session{{u"session_id"_s, sessionId},
                                  {u"user_id"_s, who->userId},
                                  {u"created_at"_s, nowIso()},
                                  {u"is_active"_s, true}};
        activeSessions.insert(who->userId, session);
        if (auto *account = _backend.area<ChatAccountArea>()) {
            auto &list = account->sessions[who->userId];
            list.append(QJsonObject{{u"session_id"_s, sessionId},
                                    {u"timestamp"_s, double(Clock::instance().nowMs()) / 1000.0},
                                    {u"title"_s, u"Conversation %1"_s.arg(++_sessionCounter)}});
        }
        return Response::json(QJsonObject{{u"session"_s, session}, {u"message"_s, u"Session created"_s}});
    });

    http.route("GET", u"/getActiveSession"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        if (StandinBackend::namesSomeoneElse(r, *who))
            return Response::error(403, u"You can only act on your own account"_s);
        const auto it = activeSessions.constFind(who->userId);
        return Response::json(QJsonObject{{u"session"_s, it == activeSessions.cend() ? QJsonValue() : *it}});
    });

    const auto signedInStream = [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        if (StandinBackend::namesSomeoneElse(r, *who))
            return Response::error(403, u"You can only act on your own account"_s);
        const auto body = r.jsonBody();
        if (!body.value(u"session_id"_s).isString() || !body.value(u"message"_s).isString())
            return Response::error(400, u"session_id and message are required"_s);
        if (!claimSession(body.value(u"session_id"_s).toString(), who->userId))
            return Response::error(403, u"You can only write into your own sessions"_s);
        messages.append(body);
        // A message with "#fail" in it gets a failed stream, to try the
        // client's failed bubble and retry by hand.
        if (body.value(u"message"_s).toString().contains(u"#fail"_s))
            return Response::error(503, u"The assistant is unavailable right now"_s);
        recordExchange(who->userId, body.value(u"session_id"_s).toString(), body.value(u"message"_s).toString());
        return streamAnswer(body.value(u"message"_s).toString());
    };
    http.route("POST", u"/talkToTovana/stream/v3"_s, signedInStream);
    http.route("POST", u"/talkToTovana/stream/v2"_s, signedInStream);
    http.route("POST", u"/talkToTovana/stream"_s, signedInStream);

    // Pages run from the newest backwards; the cursor is the number of items
    // already handed out.
    http.route("GET", u"/getConversationThread"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto it = threads.constFind(who->userId);
        if (it == threads.cend() || it->isEmpty())
            return Response::json(QJsonObject{{u"error"_s, u"Conversation not found"_s}}, 404);
        const int pageSize = qBound(1, r.query.queryItemValue(u"page_size"_s).toInt(), 50);
        bool ok = false;
        int skip = r.query.queryItemValue(u"cursor"_s).toInt(&ok);
        if (!ok || skip < 0)
            skip = 0;
        const int end = int(it->size()) - skip;
        const int begin = qMax(0, end - pageSize);
        QJsonArray page;
        for (int i = begin; i < end; ++i)
            page.append(it->at(i));
        QJsonObject answer{{u"messages"_s, page}, {u"status"_s, u"success"_s}};
        answer.insert(u"next_token"_s, begin > 0
                                           ? QJsonValue(QJsonObject{{u"cursor"_s, QString::number(skip + end - begin)}})
                                           : QJsonValue());
        return Response::json(answer);
    });

    http.route("POST", u"/setMessageSaved"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        if (!body.value(u"session_id"_s).isString() || !body.value(u"saved"_s).isBool())
            return Response::error(400, u"session_id and saved are required"_s);
        if (const auto owner = sessionOwner(body.value(u"session_id"_s).toString()); owner && *owner != who->userId)
            return Response::error(403, u"You can only change your own sessions"_s);
        saveRequests.append(body);
        const auto id = body.value(u"message_id"_s).toString();
        for (auto &item : threads[who->userId]) {
            if (!id.isEmpty()
                && (item.value(u"message_id"_s).toString() == id
                    || item.value(u"assistant_message_id"_s).toString() == id))
                item.insert(u"is_saved"_s, body.value(u"saved"_s));
        }
        return Response::json(QJsonObject{{u"success"_s, true}});
    });

    http.route("DELETE", u"/deleteMessage"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        if (!body.value(u"session_id"_s).isString() || !body.value(u"timestamp"_s).isString())
            return Response::error(400, u"session_id and timestamp are required"_s);
        if (const auto owner = sessionOwner(body.value(u"session_id"_s).toString()); owner && *owner != who->userId)
            return Response::error(403, u"You can only change your own sessions"_s);
        deleteRequests.append(body);
        const auto id = body.value(u"message_id"_s).toString();
        auto &thread = threads[who->userId];
        thread.erase(std::remove_if(thread.begin(), thread.end(),
                                    [&](const QJsonObject &item) {
                                        return !id.isEmpty()
                                               && (item.value(u"message_id"_s).toString() == id
                                                   || item.value(u"assistant_message_id"_s).toString() == id);
                                    }),
                     thread.end());
        return Response::json(QJsonObject{{u"success"_s, true}});
    });

    http.route("POST", u"/talkToTovanaPublic/stream"_s, [this](const Request &r) {
        const auto body = r.jsonBody();
        if (!body.value(u"sessionId"_s).isString() || !body.value(u"message"_s).isString())
            return Response::error(400, u"sessionId and message are required"_s);
        // A guest never writes into a signed-in person's session.
        if (sessionOwner(body.value(u"sessionId"_s).toString()))
            return Response::error(403, u"This session belongs to a signed-in account"_s);
        // Kept under the key just checked: a "session_id" beside it would
        // place the line in whichever history it names.
        auto kept = body;
        kept.remove(u"session_id"_s);
        messages.append(kept);
        return streamAnswer(body.value(u"message"_s).toString());
    });
}

} // namespace tovana::standin

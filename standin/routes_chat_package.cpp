/*
 * Answers a session's history by joining items seeded in the history table with items rebuilt from
 * the messages the chat area recorded. Assistant replies are not stored here: a request runs the
 * scripted answer again for the recorded messages of that session. Ownership is settled before
 * items are read. The chat and past-sessions areas are looked up per request, and the route still
 * answers when either is absent.
 */
#include "routes_chat_package.h"

#include "routes_chat.h"
#include "routes_chat_account.h"
#include "routes_past_sessions.h"

#include "platform/clock.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {

// The answer text and reasoning of the chat area's scripted answer.
std::pair<QString, QString> answerOf(const QString &message)
{
    QString response;
    QString thinking;
    // The flag outlives a single event, because the markers and the text between them may arrive
    // in different events. The tokens "<thinking>", "a", "</thinking>", "b" give the response "b"
    // and the thinking "a".
    bool inside = false;
    for (const auto &event : ChatArea::answerEvents(message)) {
        for (const auto &line : event.split('\n')) {
            if (!line.startsWith("data: "))
                continue;
            // mid(6) drops the "data: " prefix. A line that is not a JSON object, or has no text
            // token, yields a non-string here and is skipped.
            const auto token = QJsonDocument::fromJson(line.mid(6)).object().value(u"token"_s);
            if (!token.isString())
                continue;
            const auto text = token.toString();
            if (text == u"<thinking>"_s)
                inside = true;
            else if (text == u"</thinking>"_s)
                inside = false;
            else
                (inside ? thinking : response) += text;
        }
    }
    return {response, thinking};
}

} // namespace

ChatPackageArea::ChatPackageArea(StandinBackend &backend)
    : _backend(backend)
{
    backend.http().route("GET", u"/getChatHistory"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto sessionId = r.query.queryItemValue(u"session_id"_s, QUrl::FullyDecoded);
        if (sessionId.isEmpty())
            return Response::error(400, u"session_id is required"_s);
        const auto owner = ownerOf(sessionId);
        if (owner && *owner != who->userId)
            return Response::error(403, u"You can only read your own sessions"_s);

        // This is a copy, so the streamed items added below never enter the seeded table. A
        // session without seeded items starts from an empty array.
        QJsonArray items = history.value(sessionId).items;
        for (const auto &item : streamedItems(sessionId))
            items.append(item);
        QJsonObject answer{{u"items"_s, items}};
        // The past-session screens read the same route as a thread page.
        if (const auto *past = _backend.area<PastSessionsArea>())
            answer.insert(u"messages"_s, past->historyFor(who->userId, sessionId));
        return Response::json(answer);
    });
}

// When the chat area exists, its word is final, and the userId of a seeded entry counts only
// without it. An empty result means that no owner is known, and the route then does not refuse the
// caller.
std::optional<QString> ChatPackageArea::ownerOf(const QString &sessionId) const
{
    if (const auto *chat = _backend.area<ChatArea>())
        return chat->sessionOwner(sessionId);
    if (const auto seeded = history.constFind(sessionId); seeded != history.cend())
        return seeded->userId;
    return std::nullopt;
}

QJsonArray ChatPackageArea::streamedItems(const QString &sessionId) const
{
    QJsonArray items;
    const auto *chat = _backend.area<ChatArea>();
    if (!chat)
        return items;
    // The items of one answer share the time of the request, in seconds with a fraction. Their
    // place in the array gives the order of the conversation, not their timestamps.
    const double seconds = double(Clock::instance().nowMs()) / 1000.0;
    int counter = 0;
    for (const auto &body : chat->messages) {
        if (body.value(u"session_id"_s).toString() != sessionId)
            continue;
        const auto message = body.value(u"message"_s).toString();
        const auto [response, thinking] = answerOf(message);
        // Counts the messages of this session alone and numbers both halves of an exchange alike:
        // the first pair in session "s" is "s-u1" and "s-a1".
        ++counter;
        items.append(QJsonObject{{u"message_id"_s, u"%1-u%2"_s.arg(sessionId).arg(counter)},
                                 {u"session_id"_s, sessionId},
                                 {u"message_text"_s, message},
                                 {u"sender"_s, u"user"_s},
                                 {u"timestamp"_s, seconds},
                                 {u"is_saved"_s, false},
                                 {u"status"_s, u"success"_s}});
        // The assistant's half uses other keys than the user's: assistant_message_id instead of
        // message_id, and response_text instead of message_text.
        items.append(QJsonObject{{u"assistant_message_id"_s, u"%1-a%2"_s.arg(sessionId).arg(counter)},
                                 {u"session_id"_s, sessionId},
                                 {u"response_text"_s, response},
                                 {u"thinking_text"_s, thinking},
                                 {u"full_text"_s, response + thinking},
                                 {u"sender"_s, u"assistant"_s},
                                 {u"timestamp"_s, seconds},
                                 {u"is_saved"_s, false},
                                 {u"status"_s, u"success"_s}});
    }
    return items;
}

} // namespace tovana::standin

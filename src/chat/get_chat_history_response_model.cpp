/*
 * Converts a page of chat history between JSON and typed records.
 * GetChatHistoryResponseModel::fromJson() reads the page and hands each message, segment and the
 * next-page token to that type's own fromJson(); toJson() follows the same path back. Nothing here
 * catches RecordTypeError, so one malformed element fails the whole page instead of being dropped.
 * Missing values stay unset, and writing either leaves them out or puts null, depending on the
 * field.
 */
#include "get_chat_history_response_model.h"

#include "foundation/json_read.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

std::optional<QString> text(const QJsonObject &json, const QString &key)
{
    return JsonRead::text(json, key, JsonRead::Wording::Record);
}

// Treats a missing key and an explicit null alike, so either leaves the page's field unset.
bool present(const QJsonObject &json, const QString &key)
{
    const auto v = json.value(key);
    return !v.isUndefined() && !v.isNull();
}

QJsonObject elementObject(const QJsonValue &value, const QString &listKey)
{
    if (!value.isObject())
        throw RecordTypeError(u"an element of \"%1\" is not an object"_s.arg(listKey));
    return value.toObject();
}

// Callers check present() first, because a missing or null key is not an array and would raise
// here.
QJsonArray listOf(const QJsonObject &json, const QString &key)
{
    const auto value = json.value(key);
    if (!value.isArray())
        throw RecordTypeError(u"\"%1\" is not a list"_s.arg(key));
    return value.toArray();
}

// The item time: a number as sent, ISO text as epoch seconds with a fraction.
std::optional<double> itemTime(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        // Text that is not a valid date leaves the time unset, whereas a wrong JSON kind, such as
        // a boolean, raises below.
        const auto parsed = JsonRead::isoDateTime(value.toString());
        if (!parsed.isValid())
            return std::nullopt;
        // Dividing by 1000.0 keeps the fraction: 1500 ms become 1.5 seconds.
        return double(parsed.toMSecsSinceEpoch()) / 1000.0;
    }
    throw RecordTypeError(u"\"timestamp\" is neither a number nor text"_s);
}

} // namespace

ChatItems ChatItems::fromJson(const QJsonObject &json)
{
    ChatItems item;
    item.isSaved = false;
    item.messageText = text(json, u"message_text"_s);
    item.sender = text(json, u"sender"_s);
    item.timestamp = itemTime(json.value(u"timestamp"_s));

    // A "sentiment" key that is present decides, even when it is null.
    if (json.contains(u"sentiment"_s))
        item.sentiment = JsonRead::lenientDouble(json.value(u"sentiment"_s));
    else if (json.contains(u"sentiment_score"_s))
        item.sentiment = JsonRead::lenientDouble(json.value(u"sentiment_score"_s));

    item.sessionId = text(json, u"session_id"_s);
    item.sessionCreationTimestamp = JsonRead::lenientDouble(json.value(u"session_creation_timestamp"_s));
    item.dayKey = text(json, u"day_key"_s);

    // Stays unset when the key is missing or holds null, a list or an object. Text counts as true
    // only when it spells "true" in any case, so "1" gives false here, unlike for "is_saved"
    // below.
    if (json.contains(u"is_day_boundary"_s)) {
        const auto v = json.value(u"is_day_boundary"_s);
        if (v.isBool())
            item.isDayBoundary = v.toBool();
        else if (v.isString())
            item.isDayBoundary = v.toString().toLower() == u"true"_s;
        else if (v.isDouble())
            item.isDayBoundary = v.toDouble() != 0;
    }

    item.messageId = text(json, u"message_id"_s);
    item.assistantMessageId = text(json, u"assistant_message_id"_s);

    // Has no unset state: a missing key, null or another kind keeps the false set at the top. Both
    // "TRUE" and "1" count as true.
    if (json.contains(u"is_saved"_s)) {
        const auto v = json.value(u"is_saved"_s);
        if (v.isBool())
            item.isSaved = v.toBool();
        else if (v.isDouble())
            item.isSaved = v.toDouble() != 0;
        else if (v.isString())
            item.isSaved = v.toString().toLower() == u"true"_s || v.toString() == u"1"_s;
    }
    return item;
}

QJsonObject ChatItems::toJson() const
{
    // These four keys are always written, with null for an unset value; the ones below appear only
    // when set. A time that came as ISO text goes out as a number, and a score read from
    // "sentiment_score" goes out as "sentiment".
    QJsonObject json{
        {u"message_text"_s, JsonRead::orNull(messageText)},
        {u"sender"_s, JsonRead::orNull(sender)},
        {u"timestamp"_s, JsonRead::orNull(timestamp)},
        {u"is_saved"_s, isSaved},
    };
    if (sentiment)
        json.insert(u"sentiment"_s, *sentiment);
    if (sessionId)
        json.insert(u"session_id"_s, *sessionId);
    if (sessionCreationTimestamp)
        json.insert(u"session_creation_timestamp"_s, *sessionCreationTimestamp);
    if (dayKey)
        json.insert(u"day_key"_s, *dayKey);
    if (isDayBoundary)
        json.insert(u"is_day_boundary"_s, *isDayBoundary);
    if (messageId)
        json.insert(u"message_id"_s, *messageId);
    if (assistantMessageId)
        json.insert(u"assistant_message_id"_s, *assistantMessageId);
    return json;
}

ChatNextToken ChatNextToken::fromJson(const QJsonObject &json)
{
    ChatNextToken token;
    token.sessionId = text(json, u"session_id"_s);
    // Unlike a message's time, a value that is neither number nor text is ignored here and leaves
    // the stamp unset.
    const auto time = json.value(u"timestamp"_s);
    if (time.isDouble()) {
        // A stamp outside the integer range is unreadable, like bad ISO text.
        token.timestamp = JsonRead::checkedInteger<qint64>(time.toDouble());
    } else if (time.isString()) {
        const auto parsed = JsonRead::isoDateTime(time.toString());
        // Rounded to the nearest whole second, halves away from zero: 1500 ms become 1.5 and then
        // 2.
        if (parsed.isValid())
            token.timestamp = qint64(std::round(double(parsed.toMSecsSinceEpoch()) / 1000.0));
    }
    token.cursor = text(json, u"cursor"_s);
    return token;
}

QJsonObject ChatNextToken::toJson() const
{
    // Every key is written, with null where a value is unset.
    return QJsonObject{
        {u"session_id"_s, JsonRead::orNull(sessionId)},
        {u"timestamp"_s, JsonRead::orNull(timestamp)},
        {u"cursor"_s, JsonRead::orNull(cursor)},
    };
}

// Both times go through the lenient number reader and not itemTime(), so the ISO conversion above
// does not apply to them.
ThreadSegment ThreadSegment::fromJson(const QJsonObject &json)
{
    ThreadSegment segment;
    segment.sessionId = text(json, u"session_id"_s);
    segment.creationTimestamp = JsonRead::lenientDouble(json.value(u"creation_timestamp"_s));
    segment.endTimestamp = JsonRead::lenientDouble(json.value(u"end_timestamp"_s));
    segment.title = text(json, u"title"_s);
    segment.summary = text(json, u"summary"_s);
    return segment;
}

QJsonObject ThreadSegment::toJson() const
{
    return QJsonObject{
        {u"session_id"_s, JsonRead::orNull(sessionId)},
        {u"creation_timestamp"_s, JsonRead::orNull(creationTimestamp)},
        {u"end_timestamp"_s, JsonRead::orNull(endTimestamp)},
        {u"title"_s, JsonRead::orNull(title)},
        {u"summary"_s, JsonRead::orNull(summary)},
    };
}

GetChatHistoryResponseModel GetChatHistoryResponseModel::fromJson(const QJsonObject &json)
{
    GetChatHistoryResponseModel page;
    page.message = text(json, u"message"_s);
    page.status = text(json, u"status"_s);
    // An empty list still sets the field, so "no messages" stays distinct from "not sent", and
    // toJson() writes it back as an empty list.
    if (present(json, u"messages"_s)) {
        QList<ChatItems> items;
        // The list is built aside and moved in only once all its elements have been read.
        for (const auto &element : listOf(json, u"messages"_s))
            items.append(ChatItems::fromJson(elementObject(element, u"messages"_s)));
        page.messages = std::move(items);
    }
    if (present(json, u"next_token"_s)) {
        const auto v = json.value(u"next_token"_s);
        // Null was ruled out above, so this raises only for a real value of the wrong kind.
        if (!v.isObject())
            throw RecordTypeError(u"\"next_token\" is not an object"_s);
        page.nextToken = ChatNextToken::fromJson(v.toObject());
    }
    if (present(json, u"session_segments"_s)) {
        QList<ThreadSegment> segments;
        for (const auto &element : listOf(json, u"session_segments"_s))
            segments.append(ThreadSegment::fromJson(elementObject(element, u"session_segments"_s)));
        page.sessionSegments = std::move(segments);
    }
    return page;
}

QJsonObject GetChatHistoryResponseModel::toJson() const
{
    // "message" is always written, even as null, while the other keys appear only when their field
    // is set.
    QJsonObject json{{u"message"_s, JsonRead::orNull(message)}};
    if (status)
        json.insert(u"status"_s, *status);
    if (messages) {
        QJsonArray list;
        for (const auto &item : *messages)
            list.append(item.toJson());
        json.insert(u"messages"_s, list);
    }
    if (nextToken)
        json.insert(u"next_token"_s, nextToken->toJson());
    if (sessionSegments) {
        QJsonArray list;
        for (const auto &segment : *sessionSegments)
            list.append(segment.toJson());
        json.insert(u"session_segments"_s, list);
    }
    return json;
}

} // namespace tovana

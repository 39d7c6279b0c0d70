/*
 * Reads and writes a chat session record as JSON. Reading passes each field through small helpers
 * that pick the value under either key spelling and then check its kind, so a missing key and a
 * null are treated alike while a wrong kind raises RecordTypeError. Writing uses the snake_case
 * keys, which are also the ones tried first when reading.
 */
#include "active_session.h"

#include "foundation/json_read.h"
#include "platform/clock.h"

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// The value under the first key that is present and not null.
QJsonValue either(const QJsonObject &json, const QString &first, const QString &second)
{
    const auto a = json.value(first);
    if (!a.isUndefined() && !a.isNull())
        return a;
    // A null under the first key does not hide the second: {"session_id": null, "sessionId": "a"}
    // gives "a".
    const auto b = json.value(second);
    // A missing key reads as Undefined; it is turned into Null here so that callers need only one
    // isNull() test.
    return (b.isUndefined() || b.isNull()) ? QJsonValue() : b;
}

QString textOf(const QJsonValue &value, const QString &key)
{
    if (value.isNull())
        return {};
    if (!value.isString())
        throw RecordTypeError(u"\"%1\" is not text"_s.arg(key));
    return value.toString();
}

std::optional<QDateTime> dateOf(const QJsonValue &value, const QString &key)
{
    if (value.isNull())
        return std::nullopt;
    const auto parsed = value.isString() ? JsonRead::isoDateTime(value.toString()) : QDateTime();
    if (!parsed.isValid())
        throw RecordTypeError(u"\"%1\" is not an ISO-8601 date"_s.arg(key));
    return parsed;
}

} // namespace

ActiveSession ActiveSession::fromJson(const QJsonObject &json)
{
    ActiveSession session;
    session.sessionId = textOf(either(json, u"session_id"_s, u"sessionId"_s), u"session_id"_s);
    session.userId = textOf(either(json, u"user_id"_s, u"userId"_s), u"user_id"_s);
    // Without a creation date the current time is used, so reading the same record twice can give
    // different values. A malformed date still throws.
    session.createdAt =
        dateOf(either(json, u"created_at"_s, u"createdAt"_s), u"created_at"_s).value_or(Clock::instance().now());
    session.updatedAt = dateOf(either(json, u"updated_at"_s, u"updatedAt"_s), u"updated_at"_s);
    const auto active = either(json, u"is_active"_s, u"active"_s);
    if (active.isBool())
        session.isActive = active.toBool();
    else if (!active.isNull())
        throw RecordTypeError(u"\"is_active\" is not a boolean"_s);
    // This value does not pass through either(), so Undefined has to be tested next to Null.
    const auto metadata = json.value(u"metadata"_s);
    if (metadata.isObject())
        session.metadata = metadata.toObject();
    else if (!metadata.isUndefined() && !metadata.isNull())
        throw RecordTypeError(u"\"metadata\" is not an object"_s);
    return session;
}

QJsonObject ActiveSession::toJson() const
{
    return QJsonObject{
        {u"session_id"_s, sessionId},
        {u"user_id"_s, userId},
        {u"created_at"_s, JsonRead::isoText(createdAt)},
        {u"updated_at"_s, updatedAt ? QJsonValue(JsonRead::isoText(*updatedAt)) : QJsonValue()},
        {u"is_active"_s, isActive},
        {u"metadata"_s, metadata ? QJsonValue(*metadata) : QJsonValue()},
    };
}

QString ActiveSession::toString() const
{
    return u"ActiveSession{sessionId: %1, userId: %2, isActive: %3}"_s.arg(sessionId, userId,
                                                                           isActive ? u"true"_s : u"false"_s);
}

} // namespace tovana

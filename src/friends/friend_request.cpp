/*
 * Turns the backend's friend and friend-request JSON into records, and requests back into JSON.
 * Required fields and malformed times raise FormatException, which passes up through the list
 * readers, so a reply is taken whole or not at all. Optional fields fall back to empty values, and
 * an unfamiliar status falls back to pending. The records also work out the texts shown for a
 * person's name and for the time a request has left.
 */
#include "friend_request.h"

#include "foundation/field_limits.h"
#include "foundation/json_read.h"
#include "foundation/network_failure.h"
#include "foundation/profile_image_service.h"
#include "platform/clock.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Turns a missing value into an exception that names the key, so a caller never goes on with a
// half-filled record.
QString requiredText(const QJsonObject &json, const QString &key)
{
    const auto value = JsonRead::text(json, key);
    if (!value)
        throw FormatException(u"\"%1\" is required"_s.arg(key));
    return *value;
}

// The key serves only the error text; the check is on the parsed time, so text that is present but
// unreadable fails too.
QDateTime strictTime(const QString &key, const QString &text)
{
    const auto time = JsonRead::isoDateTime(text);
    if (!time.isValid())
        throw FormatException(u"\"%1\" is not a date-time"_s.arg(key));
    return time;
}

// Writes an explicit null for an absent time, which keeps the key in the object.
QJsonValue timeOrNull(const std::optional<QDateTime> &time)
{
    return time ? QJsonValue(JsonRead::isoText(*time)) : QJsonValue(QJsonValue::Null);
}

// An optional list of objects: missing or null is empty; anything else that
// is not a list of records fails the whole reply.
template<typename T>
QList<T> objectList(const QJsonObject &json, const QString &key)
{
    const auto value = json.value(key);
    QList<T> out;
    if (value.isUndefined() || value.isNull())
        return out;
    if (!value.isArray())
        throw FormatException(u"\"%1\" is not a list"_s.arg(key));
    for (const auto &element : value.toArray()) {
        if (!element.isObject())
            throw FormatException(u"\"%1\" holds an element that is not an object"_s.arg(key));
        // The element's own reader may throw as well: one friend without "user_id" fails the
        // entire list, and the elements already read are discarded.
        out.append(T::fromJson(element.toObject()));
    }
    return out;
}
} // namespace

QString friendRequestStatusText(FriendRequestStatus status)
{
    // Without a default case, compilers can warn when a new status is not handled here. The return
    // after the switch covers a value outside the enumeration.
    switch (status) {
    case FriendRequestStatus::pending:
        return u"pending"_s;
    case FriendRequestStatus::accepted:
        return u"accepted"_s;
    case FriendRequestStatus::declined:
        return u"declined"_s;
    case FriendRequestStatus::expired:
        return u"expired"_s;
    }
    return u"pending"_s;
}

FriendRequestStatus friendRequestStatusFromString(const QString &text)
{
    // The texts come from friendRequestStatusText, so both directions share one spelling. The
    // match is case-sensitive, and "Accepted" would read as pending. A new status must join this
    // list, or its text reads as pending too.
    for (auto status : {FriendRequestStatus::accepted, FriendRequestStatus::declined, FriendRequestStatus::expired}) {
        if (text == friendRequestStatusText(status))
            return status;
    }
    return FriendRequestStatus::pending;
}

FriendRequest FriendRequest::fromJson(const QJsonObject &json)
{
    FriendRequest r;
    // The sender's id and name must be present, as must the recipient's id; the recipient's name
    // may be missing and is then empty.
    r.requestId = requiredText(json, u"request_id"_s);
    r.fromUserId = requiredText(json, u"from_user_id"_s);
    // Names and the message are read bounded, as the backend takes them.
    r.fromUserName = requiredText(json, u"from_user_name"_s).left(FieldLimits::kDisplayNameChars);
    // Pictures others chose: only from the backend's own hosts.
    r.fromUserAvatar = ProfileImageService::peerPicture(JsonRead::text(json, u"from_user_avatar"_s));
    r.toUserId = requiredText(json, u"to_user_id"_s);
    r.toUserName = JsonRead::text(json, u"to_user_name"_s).value_or(QString()).left(FieldLimits::kDisplayNameChars);
    r.toUserAvatar = ProfileImageService::peerPicture(JsonRead::text(json, u"to_user_avatar"_s));
    // Only the presence of a status is enforced: any unrecognised text is kept as pending, and
    // toJson then writes "pending" rather than the text received.
    r.status = friendRequestStatusFromString(requiredText(json, u"status"_s));
    if (const auto message = JsonRead::text(json, u"message"_s))
        r.message = message->left(FieldLimits::kFriendRequestMessageChars);
    r.createdAt = strictTime(u"created_at"_s, requiredText(json, u"created_at"_s));
    r.expiresAt = strictTime(u"expires_at"_s, requiredText(json, u"expires_at"_s));
    // An unanswered request may lack this time, but a time that is given must parse, or the
    // request is refused.
    if (const auto responded = JsonRead::text(json, u"responded_at"_s))
        r.respondedAt = strictTime(u"responded_at"_s, *responded);
    return r;
}

// Uses the same keys as fromJson, so the result can be read back. Names and the message go out as
// they were cut on reading, not at their first length.
QJsonObject FriendRequest::toJson() const
{
    return {{u"request_id"_s, requestId},
            {u"from_user_id"_s, fromUserId},
            {u"from_user_name"_s, fromUserName},
            {u"from_user_avatar"_s, JsonRead::orNull(fromUserAvatar)},
            {u"to_user_id"_s, toUserId},
            {u"to_user_name"_s, toUserName},
            {u"to_user_avatar"_s, JsonRead::orNull(toUserAvatar)},
            {u"status"_s, friendRequestStatusText(status)},
            {u"message"_s, JsonRead::orNull(message)},
            {u"created_at"_s, JsonRead::isoText(createdAt)},
            {u"expires_at"_s, JsonRead::isoText(expiresAt)},
            {u"responded_at"_s, timeOrNull(respondedAt)}};
}

qint64 FriendRequest::timeRemainingMs() const
{
    // Measured against the app's Clock at the moment of the call, so the answer shrinks between
    // calls. A request past its end gives 0, never a negative number.
    const auto left = expiresAt.toMSecsSinceEpoch() - Clock::instance().nowMs();
    return left > 0 ? left : 0;
}

QString FriendRequest::timeRemainingFormatted() const
{
    // Read once, so the test for expiry and the figures below rest on the same moment.
    const auto left = timeRemainingMs();
    if (left == 0)
        return u"Expired"_s;
    // Both divisions round down: 5,430,000 ms gives 1 hour and a rest of 1,830,000 ms, shown as
    // "1h 30m left". Hours are not folded into days, so two days read "48h 0m left".
    const auto hours = left / 3'600'000;
    const auto minutes = (left % 3'600'000) / 60'000;
    // In the last minute this shows "0m left"; "Expired" appears only once nothing remains.
    if (hours == 0)
        return u"%1m left"_s.arg(minutes);
    return u"%1h %2m left"_s.arg(hours).arg(minutes);
}

FriendInfo FriendInfo::fromJson(const QJsonObject &json)
{
    FriendInfo f;
    f.userId = requiredText(json, u"user_id"_s);
    f.firstName = JsonRead::text(json, u"first_name"_s).value_or(QString()).left(FieldLimits::kNameChars);
    f.lastName = JsonRead::text(json, u"last_name"_s).value_or(QString()).left(FieldLimits::kNameChars);
    f.avatarUrl = ProfileImageService::peerPicture(JsonRead::text(json, u"avatar_url"_s));
    (void)JsonRead::text(json, u"created_at"_s);
    return f;
}

QString FriendInfo::displayName() const
{
    // Joining only the names that exist avoids a stray space: "Ada" with no last name stays "Ada".
    QStringList names;
    if (!firstName.isEmpty())
        names.append(firstName);
    if (!lastName.isEmpty())
        names.append(lastName);
    return names.isEmpty() ? u"Unknown"_s : names.join(u' ');
}

FriendsListResponse FriendsListResponse::fromJson(const QJsonObject &json)
{
    FriendsListResponse response;
    response.friends = objectList<FriendInfo>(json, u"friends"_s);
    // The backend's own count wins when it is given, even if it differs from the list's length, so
    // it must not be used as a bound for indexing friends.
    response.count = JsonRead::integer(json, u"count"_s).value_or(response.friends.size());
    return response;
}

FriendRequestsResponse FriendRequestsResponse::fromJson(const QJsonObject &json)
{
    // The braces fill the members in their declared order. Both lists have the same type, so
    // swapping them would still compile and would show sent requests as received.
    return {objectList<FriendRequest>(json, u"received"_s), objectList<FriendRequest>(json, u"sent"_s)};
}

QJsonObject FriendRequestsResponse::toJson() const
{
    // An empty list is written as an empty array, which fromJson reads the same way as a missing
    // key.
    QJsonArray in;
    for (const auto &r : received)
        in.append(r.toJson());
    QJsonArray out;
    for (const auto &r : sent)
        out.append(r.toJson());
    return {{u"received"_s, in}, {u"sent"_s, out}};
}

} // namespace tovana

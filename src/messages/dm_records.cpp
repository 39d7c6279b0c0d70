/*
 * Turns the backend's JSON for conversations, messages, people and socket credentials into plain
 * value structs and writes them back. A response's fromJson walks down through objectList into the
 * records it holds, and a FormatException from an inner record passes straight up, so one bad
 * element fails the entire response. Optional values fall back to a default or stay unset. Times
 * come in through lenientTime, and a message keeps the received text beside the parsed time so
 * that timeText can return it unchanged. The structs share no state; only the process Clock is
 * consulted, for a message without a readable creation time and for credential expiry.
 */
#include "dm_records.h"

#include "foundation/field_limits.h"
#include "foundation/json_read.h"
#include "foundation/network_failure.h"
#include "foundation/ordered_json.h"
#include "foundation/profile_image_service.h"
#include "platform/clock.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Checks that a value is there, not what it holds: this function does not itself turn down an
// empty text. The exception names the key but not the rest of the object, so message content does
// not reach the error text.
QString requiredText(const QJsonObject &json, const QString &key)
{
    const auto value = JsonRead::text(json, key);
    if (!value)
        throw FormatException(u"\"%1\" is required"_s.arg(key));
    return *value;
}

// A time read through the value's text form; nothing when it does not parse.
// Digits finer than milliseconds are cut (the text keeps them).
std::optional<QDateTime> lenientTime(const QJsonValue &value)
{
    const auto text = JsonRead::presentTextForm(value);
    if (!text)
        return std::nullopt;
    // A time ending in 10:00:00.123456 becomes 10:00:00.123 here. Callers that must send the full
    // digits back have to keep the text as well.
    const auto time = JsonRead::isoDateTime(*text, JsonRead::FinerThanMs::Cut);
    // An invalid QDateTime becomes an empty optional, so callers have one test for both a missing
    // and an unreadable time.
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

// The text a time was read from while it still names that time; otherwise
// the time written afresh.
QString timeText(const QDateTime &time, const QString &received)
{
    // The kept text is parsed again with the same cut and compared. Text ending in .123456 still
    // matches a time at .123 and goes back whole; once the time has been changed to .500 the
    // comparison fails and the new time is written. An empty text means nothing was kept.
    if (!received.isEmpty() && JsonRead::isoDateTime(received, JsonRead::FinerThanMs::Cut) == time)
        return received;
    return JsonRead::isoText(time);
}

// Keeps the key in the output with a null. The channel times that pass through here have no
// received text beside them, so digits finer than milliseconds do not survive a round trip.
QJsonValue timeOrNull(const std::optional<QDateTime> &time)
{
    return time ? QJsonValue(JsonRead::isoText(*time)) : QJsonValue(QJsonValue::Null);
}

// The first `most` objects of a list; the rest are not read.
template<typename T>
QList<T> objectList(const QJsonObject &json, const QString &key, qsizetype most = -1)
{
    const auto value = json.value(key);
    // A missing key and a null both count as an empty list; only a value of another type is an
    // error. A caller that must tell "no list" from "empty list" has to look at the key itself
    // first.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw FormatException(u"\"%1\" is not a list"_s.arg(key));
    QList<T> out;
    for (const auto &element : value.toArray()) {
        // The limit is tested before the element is looked at, so a malformed element past it
        // cannot raise. With a limit of 2 and five elements, the third ends the loop unread. The
        // default of -1 switches the limit off.
        if (most >= 0 && out.size() >= most)
            break;
        if (!element.isObject())
            throw FormatException(u"\"%1\" holds an element that is not an object"_s.arg(key));
        // An exception from the element's own fromJson is not caught, so the elements already read
        // are dropped with it.
        out.append(T::fromJson(element.toObject()));
    }
    return out;
}

} // namespace

// These names serve both directions: toJson writes them and statusFrom compares against them, so
// changing one changes what is accepted as well as what is sent.
QString dmMessageStatusName(DMMessageStatus status)
{
    switch (status) {
    case DMMessageStatus::sending:
        return u"sending"_s;
    case DMMessageStatus::sent:
        return u"sent"_s;
    case DMMessageStatus::delivered:
        return u"delivered"_s;
    case DMMessageStatus::read:
        return u"read"_s;
    case DMMessageStatus::failed:
        return u"failed"_s;
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return u"sent"_s;
}

namespace {
// Letter case does not matter: "READ" gives read. A missing or unknown status gives sent, which is
// also why sent is not in the list tried below. A new enumerator must be added to that list, or
// its text would be read as sent.
DMMessageStatus statusFrom(const std::optional<QString> &text)
{
    const auto lower = text.value_or(QString()).toLower();
    for (auto status :
         {DMMessageStatus::sending, DMMessageStatus::delivered, DMMessageStatus::read, DMMessageStatus::failed}) {
        if (lower == dmMessageStatusName(status))
            return status;
    }
    return DMMessageStatus::sent;
}
} // namespace

MessageReaction MessageReaction::fromJson(const QJsonObject &json)
{
    MessageReaction r;
    r.emoji = requiredText(json, u"emoji"_s);
    const auto ids = json.value(u"user_ids"_s);
    if (!ids.isUndefined() && !ids.isNull()) {
        if (!ids.isArray())
            throw FormatException(u"\"user_ids\" is not a list"_s);
        // No more people than a conversation holds stand behind one emoji.
        const auto list = ids.toArray();
        // Ids past the limit are dropped without being checked, while one inside it that is not
        // text raises. Order and duplicates are kept as received.
        for (qsizetype i = 0; i < list.size() && i < FieldLimits::kChannelPeople; ++i) {
            if (!list.at(i).isString())
                throw FormatException(u"\"user_ids\" holds an element that is not text"_s);
            r.userIds.append(list.at(i).toString());
        }
    }
    return r;
}

QJsonObject MessageReaction::toJson() const
{
    return {{u"emoji"_s, emoji}, {u"user_ids"_s, QJsonArray::fromStringList(userIds)}};
}

DMMessage DMMessage::fromJson(const QJsonObject &json)
{
    DMMessage m;
    m.messageId = requiredText(json, u"message_id"_s);
    m.channelId = requiredText(json, u"channel_id"_s);
    m.senderId = requiredText(json, u"sender_id"_s);
    m.content = requiredText(json, u"content"_s);
    const auto created = lenientTime(json.value(u"created_at"_s));
    // The fallback is the moment of reading, so decoding the same JSON twice can give two
    // different times.
    m.createdAt = created.value_or(Clock::instance().now());
    // The text is kept only when it gave the time. Otherwise createdAtText stays empty and toJson
    // writes out the fallback time, not the unreadable text.
    if (created)
        m.createdAtText = JsonRead::textForm(json.value(u"created_at"_s));
    m.editedAt = lenientTime(json.value(u"edited_at"_s));
    if (m.editedAt)
        m.editedAtText = JsonRead::textForm(json.value(u"edited_at"_s));
    m.status = statusFrom(JsonRead::text(json, u"status"_s));
    m.metadata = JsonRead::object(json, u"metadata"_s);
    // Tested here because objectList would give an empty list for a missing key too. Unset means
    // the message came without a list, and "[]" means a list with nobody in it; getReaction and
    // toJson treat the two differently.
    if (json.contains(u"reactions"_s) && !json.value(u"reactions"_s).isNull())
        m.reactions = objectList<MessageReaction>(json, u"reactions"_s, FieldLimits::kReactionsPerMessage);
    return m;
}

// The metadata key is written even without a value, as null, while "edited_at" and "reactions" are
// left out when unset. An empty reaction list is still written, as "[]".
QJsonObject DMMessage::toJson() const
{
    QJsonObject json{{u"message_id"_s, messageId},
                     {u"channel_id"_s, channelId},
                     {u"sender_id"_s, senderId},
                     {u"content"_s, content},
                     {u"created_at"_s, timeText(createdAt, createdAtText)},
                     {u"status"_s, dmMessageStatusName(status)},
                     {u"metadata"_s, metadata ? QJsonValue(*metadata) : QJsonValue(QJsonValue::Null)}};
    if (const auto edited = editedAtIso())
        json.insert(u"edited_at"_s, *edited);
    if (reactions) {
        QJsonArray list;
        for (const auto &r : *reactions)
            list.append(r.toJson());
        json.insert(u"reactions"_s, list);
    }
    return json;
}

std::optional<QString> DMMessage::editedAtIso() const
{
    if (!editedAt)
        return std::nullopt;
    // Without a kept text the empty string makes timeText write the time afresh, as happens after
    // copyWith set a new edit time.
    return timeText(*editedAt, editedAtText.value_or(QString()));
}

// An empty argument means "keep", so this cannot clear an edit time or a reaction list. To empty
// the reactions, pass an empty list.
DMMessage DMMessage::copyWith(std::optional<QString> newContent, std::optional<QDateTime> newEditedAt,
                              std::optional<QList<MessageReaction>> newReactions) const
{
    auto copy = *this;
    if (newContent)
        copy.content = *newContent;
    if (newEditedAt) {
        copy.editedAt = newEditedAt;
        // The old text must go with the old time. If it read .123456 and the new time were .123,
        // timeText would find them equal and send the old text as if it belonged to the new edit.
        copy.editedAtText.reset();
    }
    if (newReactions)
        copy.reactions = newReactions;
    return copy;
}

std::optional<MessageReaction> DMMessage::getReaction(const QString &emoji) const
{
    if (!reactions)
        return std::nullopt;
    for (const auto &r : *reactions) {
        if (r.emoji == emoji)
            return r;
    }
    // The list exists but lacks this emoji, so the caller gets a reaction with no user ids and can
    // count or test it without a special case.
    return MessageReaction{emoji, {}};
}

DMParticipant DMParticipant::fromJson(const QJsonObject &json)
{
    DMParticipant p;
    p.userId = requiredText(json, u"user_id"_s);
    // Read bounded: a name past the limit is shown cut, never laid out whole.
    if (const auto name = JsonRead::text(json, u"display_name"_s))
        p.displayName = name->left(FieldLimits::kDisplayNameChars);
    // Another person chose it: only a picture of the backend's own hosts.
    p.avatarUrl = ProfileImageService::peerPicture(JsonRead::text(json, u"avatar_url"_s));
    p.isOnline = JsonRead::flag(json, u"is_online"_s).value_or(false);
    return p;
}

QJsonObject DMParticipant::toJson() const
{
    return {{u"user_id"_s, userId},
            {u"display_name"_s, JsonRead::orNull(displayName)},
            {u"avatar_url"_s, JsonRead::orNull(avatarUrl)},
            {u"is_online"_s, isOnline}};
}

QJsonObject DMMessagePreview::toJson() const
{
    return {{u"content"_s, content}, {u"sender_id"_s, senderId}};
}

// Nothing is required here: a preview lacking its content or sender becomes empty text, so it does
// not cost the reader the channel list.
DMMessagePreview DMMessagePreview::fromJson(const QJsonObject &json)
{
    return {JsonRead::text(json, u"content"_s).value_or(QString()),
            JsonRead::text(json, u"sender_id"_s).value_or(QString())};
}

DMChannel DMChannel::fromJson(const QJsonObject &json)
{
    DMChannel c;
    c.channelArn = requiredText(json, u"channel_arn"_s);
    c.channelId = requiredText(json, u"channel_id"_s);
    // Whoever made the group chose its name: read bounded, as a person's.
    if (const auto name = JsonRead::text(json, u"name"_s))
        c.name = name->left(FieldLimits::kGroupNameChars);
    c.isGroupChat = JsonRead::flag(json, u"is_group_chat"_s).value_or(false);
    // No limit is passed, so every participant is read, and one without a "user_id" fails the
    // channel.
    c.participants = objectList<DMParticipant>(json, u"participants"_s);
    if (const auto last = JsonRead::object(json, u"last_message"_s))
        c.lastMessage = DMMessagePreview::fromJson(*last);
    // Whole seconds since the epoch from some backends, ISO text from others.
    const auto lastAt = json.value(u"last_message_at"_s);
    if (lastAt.isDouble()) {
        const auto seconds = JsonRead::checkedInteger<qint64>(lastAt.toDouble());
        // The value must be whole and lie strictly between the two bounds. A value such as 12.5
        // fails whichever way checkedInteger treats it, because no integer converts back to it. A
        // rejected number leaves the time unset and does not fail the channel.
        if (seconds && double(*seconds) == lastAt.toDouble() && *seconds < 253'402'300'799LL
            && *seconds > -62'135'596'800LL)
            c.lastMessageAt = QDateTime::fromSecsSinceEpoch(*seconds);
    } else {
        // Everything that is not a number comes here, a missing key included.
        c.lastMessageAt = lenientTime(lastAt);
    }
    c.unreadCount = JsonRead::integer(json, u"unread_count"_s).value_or(0);
    c.createdAt = lenientTime(json.value(u"created_at"_s));
    return c;
}

// A last message time that arrived as a number leaves as ISO text; fromJson reads that through its
// other branch.
QJsonObject DMChannel::toJson() const
{
    QJsonArray people;
    for (const auto &p : participants)
        people.append(p.toJson());
    return {{u"channel_arn"_s, channelArn},
            {u"channel_id"_s, channelId},
            {u"name"_s, JsonRead::orNull(name)},
            {u"is_group_chat"_s, isGroupChat},
            {u"participants"_s, people},
            {u"last_message"_s, lastMessage ? QJsonValue(lastMessage->toJson()) : QJsonValue(QJsonValue::Null)},
            {u"last_message_at"_s, timeOrNull(lastMessageAt)},
            {u"unread_count"_s, unreadCount},
            {u"created_at"_s, timeOrNull(createdAt)}};
}

QString DMChannel::displayName() const
{
    // Only a group goes by a name; a one-to-one conversation by its people.
    if (isGroupChat)
        return name && !name->isEmpty() ? *name : u"Group Chat"_s;
    if (participants.isEmpty())
        return u"Direct Message"_s;
    QStringList names;
    // Each person without a name still takes a place: two people, one named "One" and one unnamed,
    // give "One, User". Only an unset name is replaced; an empty one is joined as it is.
    for (const auto &p : participants)
        names.append(p.displayName.value_or(u"User"_s));
    return names.join(u", "_s);
}

QString DMChannel::displayNameFor(const QString &myUserId) const
{
    // Without an own id nobody can be left out, so the title lists all participants.
    if (isGroupChat || myUserId.isEmpty())
        return displayName();
    QStringList names;
    for (const auto &p : participants) {
        if (p.userId != myUserId)
            names.append(p.displayName.value_or(u"User"_s));
    }
    // With participants u1 "One" and u2 "Two", u1 sees "Two". When u1 is the only participant the
    // list is empty, and displayName gives "One".
    return names.isEmpty() ? displayName() : names.join(u", "_s);
}

// An answer without "channels" is an empty list, not an error.
GetChannelsResponse GetChannelsResponse::fromJson(const QJsonObject &json)
{
    return {objectList<DMChannel>(json, u"channels"_s)};
}

GetMessagesResponse GetMessagesResponse::fromJson(const QJsonObject &json)
{
    return {objectList<DMMessage>(json, u"messages"_s)};
}

// QJsonObject keeps its keys sorted by name, not in the order of insertion. Where the order
// counts, use toOrderedJson.
QJsonObject CreateChannelRequest::toJson() const
{
    QJsonObject json{{u"participant_ids"_s, QJsonArray::fromStringList(participantIds)},
                     {u"is_group_chat"_s, isGroupChat}};
    if (name)
        json.insert(u"name"_s, *name);
    return json;
}

QByteArray CreateChannelRequest::toOrderedJson() const
{
    // A list of pairs holds the order in which members are added, so "name" has to be appended
    // between the other two.
    QList<QPair<QString, QJsonValue>> members{{u"participant_ids"_s, QJsonArray::fromStringList(participantIds)}};
    if (name)
        members.append({u"name"_s, *name});
    members.append({u"is_group_chat"_s, isGroupChat});
    return orderedJsonObject(members);
}

DMUserInfo DMUserInfo::fromJson(const QJsonObject &json)
{
    DMUserInfo info;
    info.userId = requiredText(json, u"user_id"_s);
    info.appInstanceUserArn = requiredText(json, u"app_instance_user_arn"_s);
    info.isNewUser = JsonRead::flag(json, u"is_new_user"_s).value_or(false);
    return info;
}

QJsonObject DMUserInfo::toJson() const
{
    return {{u"user_id"_s, userId}, {u"app_instance_user_arn"_s, appInstanceUserArn}, {u"is_new_user"_s, isNewUser}};
}

// Only the endpoint and the ARN are required. The signing values may be missing without an
// exception, so a caller has to ask isComplete() before signing with them.
DMWebSocketCredentials DMWebSocketCredentials::fromJson(const QJsonObject &json)
{
    DMWebSocketCredentials c;
    c.endpoint = requiredText(json, u"endpoint"_s);
    c.userArn = requiredText(json, u"user_arn"_s);
    c.accessKeyId = JsonRead::text(json, u"access_key_id"_s);
    c.secretAccessKey = JsonRead::text(json, u"secret_access_key"_s);
    c.sessionToken = JsonRead::text(json, u"session_token"_s);
    if (const auto expiration = JsonRead::text(json, u"expiration"_s)) {
        const auto time = JsonRead::isoDateTime(*expiration, JsonRead::FinerThanMs::Cut);
        if (time.isValid())
            c.expiration = time;
    }
    return c;
}

// The result holds the secret key and session token in clear, so the rule against storing or
// logging the credentials covers it too.
QJsonObject DMWebSocketCredentials::toJson() const
{
    QJsonObject json{{u"endpoint"_s, endpoint}, {u"user_arn"_s, userArn}};
    if (accessKeyId)
        json.insert(u"access_key_id"_s, *accessKeyId);
    if (secretAccessKey)
        json.insert(u"secret_access_key"_s, *secretAccessKey);
    if (sessionToken)
        json.insert(u"session_token"_s, *sessionToken);
    if (expiration)
        json.insert(u"expiration"_s, JsonRead::isoText(*expiration));
    return json;
}

bool DMWebSocketCredentials::isExpired() const
{
    // The comparison is strict: with an expiration at 1000 ms, a clock at 1000 still gives false
    // and 1001 gives true.
    return expiration && Clock::instance().nowMs() > expiration->toMSecsSinceEpoch();
}

} // namespace tovana

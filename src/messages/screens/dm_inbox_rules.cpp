/*
 * Turns channel, contact and friend records into what the inbox shows and passes on. A message's
 * content goes through previewText, which asks DmThreadRules for its kind and sends voice notes,
 * calls and party invites to builders that read the JSON behind the marker and fall back to a
 * fixed label when it is unusable. visibleChannels filters and sorts copies, and otherParticipant
 * supplies the partner for both the recipient list and the conversation arguments. Nothing is kept
 * between calls but constant tables, and addSamples alone changes a list it is given.
 */
#include "dm_inbox_rules.h"

#include "dm_thread_rules.h"

#include "foundation/age_text.h"
#include "foundation/json_read.h"

#include "messages/structured_message.h"
#include "parties/party_lobby_rules.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana::DmInboxRules {

namespace {

// The JSON object after a marker; none when it is no object.
std::optional<QJsonObject> inboxMarkerJson(const QString &content, const QString &marker)
{
    QJsonParseError error{};
    // The marker is cut off by its length, without a check that it is there, so callers must pass
    // content that begins with it.
    const auto document = QJsonDocument::fromJson(content.mid(marker.size()).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A whole-number member: absent gives 0, another type none.
std::optional<qint64> inboxInteger(const QJsonObject &json, const QString &key)
{
    const auto value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return 0;
    if (!value.isDouble())
        return std::nullopt;
    // A number past the integers (1e300, from anyone's marker) is no duration.
    const auto whole = JsonRead::checkedInteger<qint64>(value.toDouble());
    // Converting back catches fractions: 12.5 equals no whole number, so it gives none instead of
    // a rounded duration.
    if (!whole || double(*whole) != value.toDouble())
        return std::nullopt;
    return *whole;
}

QString voicePreview(const QString &content)
{
    static const QString plain = u"🎤 Voice message"_s;
    const auto json = inboxMarkerJson(content, StructuredMessage::kAudio);
    if (!json)
        return plain;
    const auto transcript = JsonRead::textOr(*json, u"transcript"_s, QString());
    const auto seconds = inboxInteger(*json, u"duration_seconds"_s);
    // Both members are checked before either is used, so an unusable duration gives the bare label
    // even when the transcript can be read.
    if (!transcript || !seconds)
        return plain;
    if (!transcript->isEmpty())
        return plain + u": "_s + (transcript->size() > 50 ? transcript->left(50) + u"..."_s : *transcript);
    // Zero also stands for an absent duration, which would otherwise read as "(0s)"; 75 gives "(1m
    // 15s)".
    if (*seconds > 0)
        return plain + u" ("_s + durationText(*seconds) + u')';
    return plain;
}

QString callPreview(const QString &content)
{
    const auto json = inboxMarkerJson(content, StructuredMessage::kCall);
    if (!json)
        return u"Call"_s;
    const auto type = JsonRead::textOr(*json, u"call_type"_s, u"video"_s);
    const auto status = JsonRead::textOr(*json, u"status"_s, u"unknown"_s);
    if (!type || !status)
        return u"Call"_s;
    // Any type but "audio" is shown as video, so an unknown type still gives a complete label.
    const bool audio = *type == u"audio"_s;
    const QString sign = audio ? u"📞"_s : u"📹"_s;
    const QString kind = audio ? u"audio"_s : u"video"_s;
    const QString Kind = audio ? u"Audio"_s : u"Video"_s;
    if (*status == u"missed"_s)
        return sign + u" Missed "_s + kind + u" call"_s;
    if (*status == u"cancelled"_s)
        return sign + u" Cancelled "_s + kind + u" call"_s;
    // The duration is read for completed calls alone, so a bad value cannot spoil the label of a
    // missed or cancelled one. A completed audio call of 75 seconds gives "📞 Audio call (1m 15s)";
    // one of 0 seconds falls through to the label without a length.
    if (*status == u"completed"_s) {
        const auto seconds = inboxInteger(*json, u"duration_seconds"_s);
        if (!seconds)
            return u"Call"_s;
        if (*seconds >= 1)
            return sign + u' ' + Kind + u" call ("_s + durationText(*seconds) + u')';
    }
    return sign + u' ' + Kind + u" call"_s;
}

QString partyInvitePreview(const QString &content)
{
    const auto json = inboxMarkerJson(content, StructuredMessage::kPartyInvite);
    if (!json)
        return u"🎉 Party invite"_s;
    const auto intent = JsonRead::textOr(*json, u"intent"_s, u"make_friends"_s);
    if (!intent)
        return u"🎉 Party invite"_s;
    // The lobby's name for the party, as the invite card and the lobby read.
    return u"🎉 Party invite: "_s + PartyLobbyRules::intentLabel(*intent);
}

// A channel without a message time counts as 1970, so it sorts below the dated ones and the
// comparison needs no case for it.
QDateTime sortTime(const DMChannel &channel)
{
    static const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0));
    return channel.lastMessageAt.value_or(epoch);
}

} // namespace

QString previewText(const std::optional<QString> &content)
{
    if (!content || content->isEmpty())
        return u"No messages yet"_s;
    const QString &text = *content;
    // The same marker decides the preview as decides the thread's row.
    const auto kind = DmThreadRules::rowKind(text);
    // The row shows one line: a partner's long message is not laid out whole.
    if (kind == u"text"_s)
        return text.left(kPreviewChars);
    if (kind == u"partyInvite"_s)
        return partyInvitePreview(text);
    if (kind == u"audio"_s)
        return voicePreview(text);
    if (kind == u"call"_s)
        return callPreview(text);
    // Two outcomes share this kind, so the content is looked at again: whatever does not start
    // with the approved marker reads as declined.
    if (kind == u"clipStatus"_s)
        return text.startsWith(StructuredMessage::kClipApproved) ? u"Approved your clip"_s : u"Declined your clip"_s;
    static const QHash<QString, QString> fixed{{u"clipRequest"_s, u"Wants to share a conversation clip"_s},
                                               {u"partyDisbanded"_s, u"Party has been disbanded"_s},
                                               {u"image"_s, u"📷 Photo"_s}};
    // A kind missing from the table falls back to the raw text, cut like an ordinary message. A
    // kind added to DmThreadRules therefore shows its raw content here until it gets a branch or
    // an entry.
    return fixed.value(kind, text.left(kPreviewChars));
}

// Minutes are the largest unit: 3600 gives "60m 0s".
QString durationText(qint64 seconds)
{
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds % 60;
    if (minutes == 0)
        return QString::number(rest) + u's';
    return QString::number(minutes) + u"m "_s + QString::number(rest) + u's';
}

QString agoText(const std::optional<QDateTime> &time, const QDateTime &now)
{
    return time ? ageText(*time, now) : QString();
}

QString badgeText(qint64 unread)
{
    return unread > 99 ? u"99+"_s : QString::number(unread);
}

std::optional<DMParticipant> otherParticipant(const DMChannel &channel, const QString &userId)
{
    if (channel.participants.isEmpty())
        return std::nullopt;
    if (!userId.isEmpty()) {
        for (const auto &participant : channel.participants) {
            if (participant.userId != userId)
                return participant;
        }
    }
    // Also reached when every participant is the person, so a channel with participants always
    // yields someone.
    return channel.participants.constFirst();
}

// Looks at the latest message alone: an invite stops counting once another message follows it.
bool isPartyInvite(const DMChannel &channel)
{
    return channel.lastMessage && channel.lastMessage->content.startsWith(StructuredMessage::kPartyInvite);
}

int partyInviteCount(const QList<DMChannel> &channels, const QString &userId)
{
    // Counts channels, not messages: a channel with 3 unread whose last message is an invite adds
    // 1. isPartyInvite has to come first, since it establishes that lastMessage is set before
    // senderId is read through it.
    return int(std::count_if(channels.cbegin(), channels.cend(), [&](const DMChannel &channel) {
        return isPartyInvite(channel) && channel.unreadCount > 0 && channel.lastMessage->senderId != userId;
    }));
}

QList<DMChannel> visibleChannels(const QList<DMChannel> &channels, const QString &filter, const QString &query)
{
    QList<DMChannel> shown;
    shown.reserve(channels.size());
    for (const auto &channel : channels) {
        bool keep = true;
        // A search replaces the filter instead of narrowing it further. Name and content are
        // lowered here but the query is not, so a query with a capital letter in it would match
        // nothing.
        if (!query.isEmpty()) {
            keep = channel.displayName().toLower().contains(query)
                   || (channel.lastMessage && channel.lastMessage->content.toLower().contains(query));
        } else if (filter == kFilterPartyInvites) {
            keep = isPartyInvite(channel);
        } else if (filter == kFilterUnread) {
            keep = channel.unreadCount > 0;
        }
        if (keep)
            shown.append(channel);
    }
    // Stable, so channels with equal times, and those without one, keep the order they came in.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const DMChannel &a, const DMChannel &b) { return sortTime(a) > sortTime(b); });
    return shown;
}

QVariantList composeRecipients(const QList<DMChannel> &channels, const QVariantList &contacts,
                               const QList<FriendInfo> &friends, const QString &userId)
{
    QVariantList entries;
    QSet<QString> seen;
    // Drops an entry whose id is empty or already taken, which makes the order of the three loops
    // below the priority. Conversations go first because their entries alone carry the channelArn
    // and channelId of an existing channel.
    const auto add = [&](const QVariantMap &entry) {
        const auto id = entry.value(u"id"_s).toString();
        if (id.isEmpty() || seen.contains(id))
            return;
        seen.insert(id);
        entries.append(entry);
    };
    for (const auto &channel : channels) {
        if (channel.isGroupChat)
            continue;
        const auto partner = otherParticipant(channel, userId);
        if (!partner)
            continue;
        add({{u"id"_s, partner->userId},
             {u"name"_s, partner->displayName.value_or(u"User"_s)},
             {u"avatar"_s, partner->avatarUrl.value_or(QString())},
             {u"isOnline"_s, partner->isOnline},
             {u"channelArn"_s, channel.channelArn},
             {u"channelId"_s, channel.channelId}});
    }
    for (const auto &value : contacts) {
        const auto contact = value.toMap();
        auto id = contact.value(u"id"_s).toString();
        // A contact may name the person under either key; the id chosen here is also what the
        // friends below are compared with.
        if (id.isEmpty())
            id = contact.value(u"user_id"_s).toString();
        add({{u"id"_s, id},
             {u"name"_s, contact.value(u"name"_s).toString()},
             {u"avatar"_s, contact.value(u"avatar"_s).toString()},
             {u"isOnline"_s, contact.value(u"isOnline"_s).toBool()}});
    }
    for (const auto &person : friends) {
        // A friend is entered as offline; one who is online shows so only through a channel or
        // contact entry added earlier.
        add({{u"id"_s, person.userId},
             {u"name"_s, person.displayName()},
             {u"avatar"_s, person.avatarUrl.value_or(QString())},
             {u"isOnline"_s, false}});
    }
    return entries;
}

QString defaultGroupName(const QStringList &names)
{
    // mid stops at the list's end, so one or two names are joined as they are and an empty list
    // gives an empty string. Five names give the first three and " +2 more".
    QString name = names.mid(0, 3).join(u", "_s);
    if (names.size() > 3)
        name += u" +"_s + QString::number(names.size() - 3) + u" more"_s;
    return name;
}

QVariantMap conversationOf(const DMChannel &channel, const QString &userId)
{
    QVariantMap arguments{{u"channelId"_s, channel.channelId},
                          {u"contactName"_s, channel.displayNameFor(userId)},
                          {u"channelArn"_s, channel.channelArn},
                          {u"isGroup"_s, channel.isGroupChat}};
    // None for a group, which leaves the avatar empty, isOnline false and otherUserId unset below.
    // A one-to-one channel without participants ends up the same way, and without a memberCount.
    const auto other = channel.isGroupChat ? std::nullopt : otherParticipant(channel, userId);
    arguments.insert(u"contactAvatar"_s, other ? other->avatarUrl.value_or(QString()) : QString());
    arguments.insert(u"isOnline"_s, other && other->isOnline);
    // A group opens as a group: its size, and nobody in particular.
    if (channel.isGroupChat)
        arguments.insert(u"memberCount"_s, int(channel.participants.size()));
    else if (other)
        arguments.insert(u"otherUserId"_s, other->userId);
    return arguments;
}

QVariantMap conversationOfContact(const QVariantMap &contact)
{
    QString channelId = contact.value(u"channel_arn"_s).toString();
    if (channelId.isEmpty())
        channelId = contact.value(u"id"_s).toString();
    if (channelId.isEmpty())
        channelId = contact.value(u"user_id"_s).toString();
    return {{u"channelId"_s, channelId},
            {u"contactName"_s, contact.value(u"name"_s).toString()},
            {u"contactAvatar"_s, contact.value(u"avatar"_s).toString()},
            {u"isOnline"_s, contact.value(u"isOnline"_s).toBool()},
            {u"isGroup"_s, false},
            {u"otherUserId"_s, contact.value(u"user_id"_s).toString()}};
}

// Takes an entry in the form composeRecipients builds, where "id" is the person's; it becomes
// otherUserId, while the channel comes from the caller.
QVariantMap conversationOfEntry(const QVariantMap &entry, const QString &channelId, const QString &channelArn)
{
    QVariantMap arguments{{u"channelId"_s, channelId},
                          {u"contactName"_s, entry.value(u"name"_s).toString()},
                          {u"contactAvatar"_s, entry.value(u"avatar"_s).toString()},
                          {u"isOnline"_s, entry.value(u"isOnline"_s).toBool()},
                          {u"isGroup"_s, false},
                          {u"otherUserId"_s, entry.value(u"id"_s).toString()}};
    if (!channelArn.isEmpty())
        arguments.insert(u"channelArn"_s, channelArn);
    return arguments;
}

QVariantMap conversationOfNewGroup(const DMChannel &channel, const QString &userId, int memberCount)
{
    return {{u"channelId"_s, channel.channelId},   {u"contactName"_s, channel.displayNameFor(userId)},
            {u"contactAvatar"_s, QString()},       {u"isOnline"_s, false},
            {u"channelArn"_s, channel.channelArn}, {u"isGroup"_s, true},
            {u"memberCount"_s, memberCount}};
}

// Builds the same five channels on every call, with times counted back from `now`. The ids follow
// the position in the table, mock-channel-1 to mock-channel-5, so reordering the rows changes
// which ones addSamples finds already listed.
QList<DMChannel> sampleChannels(const QDateTime &now)
{
    struct Sample
    {
        const char16_t *name;
        const char16_t *lastMessage;
        qint64 unread;
        qint64 secondsAgo;
        bool online;
        bool fromMe;
        bool group;
    };
    static const Sample samples[] = {
        {u"Maya Chen", u"That was such a fun chat!", 2, 300, true, false, false},
        {u"Jordan Lee", u"See you next week", 0, 7200, false, true, false},
        {u"Priya Patel", u"Want to join a party later?", 1, 21600, true, false, false},
        {u"Study Group", u"Chapter three for Thursday", 0, 86400, true, false, true},
        {u"Alex Kim", u"Thanks for listening", 1, 259200, false, false, false},
    };
    QList<DMChannel> channels;
    int number = 0;
    for (const auto &sample : samples) {
        ++number;
        DMChannel channel;
        channel.channelId = u"mock-channel-%1"_s.arg(number);
        channel.channelArn = u"mock-arn-%1"_s.arg(number);
        channel.isGroupChat = sample.group;
        const auto userId = u"mock-user-%1"_s.arg(number);
        DMParticipant partner{userId, QString::fromUtf16(sample.name), std::nullopt, sample.online};
        // In a group the sample's name goes to the channel, so the partner gets another name and a
        // second member joins.
        if (sample.group) {
            channel.name = QString::fromUtf16(sample.name);
            partner.displayName = u"Sam Rivera"_s;
            channel.participants = {partner, DMParticipant{u"mock-user-6"_s, u"Lee Park"_s, std::nullopt, false}};
        } else {
            channel.participants = {partner};
        }
        channel.lastMessage = DMMessagePreview{QString::fromUtf16(sample.lastMessage),
                                               sample.fromMe ? u"mock-user-me"_s : userId};
        channel.lastMessageAt = now.addSecs(-sample.secondsAgo);
        channel.unreadCount = sample.unread;
        channels.append(channel);
    }
    return channels;
}

void addSamples(QList<DMChannel> &channels, const QDateTime &now)
{
    // Compares by channel id, so a second call adds nothing and a sample already listed keeps its
    // unread count and time. New ones go to the end of the list; visibleChannels puts them in
    // order.
    for (const auto &sample : sampleChannels(now)) {
        const bool present = std::any_of(channels.cbegin(), channels.cend(),
                                         [&](const DMChannel &c) { return c.channelId == sample.channelId; });
        if (!present)
            channels.append(sample);
    }
}

} // namespace tovana::DmInboxRules

/*
 * Turns direct channels into invitation items and presents them as rows for QML. fromChannel()
 * accepts or rejects a channel by its last message, and the controller later fills in the status
 * that decides the card's label, tone and action. Ages are worked out once, when setItems()
 * replaces the list, and sit in a second list matched by row. Joins in progress are kept apart
 * from the items, by party id, so replacing the list does not lose them.
 */
#include "party_invites_model.h"

#include "party_intent.h"

#include "foundation/json_read.h"
#include "messages/structured_message.h"
#include "parties.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// A missing or null field gives the fallback, while a present but unusable one gives nullopt,
// which makes fromChannel() drop the invitation. So 4 and 4.0 pass, and 2.5, -1 and "4" do not.
std::optional<qint64> inviteInteger(const QJsonObject &json, const QString &key, qint64 fallback)
{
    const auto value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isDouble())
        return std::nullopt;
    // The range is checked before the cast, since converting a double too large for qint64 is
    // undefined.
    const double number = value.toDouble();
    // Within what a person could be shown; a fraction is no count.
    if (number != std::trunc(number) || number < 0 || number > 1'000'000)
        return std::nullopt;
    return qint64(number);
}

} // namespace

std::optional<PartyInviteItem> PartyInviteItem::fromChannel(const DMChannel &channel, const QString &myUserId)
{
    if (!channel.lastMessage)
        return std::nullopt;
    const auto &message = *channel.lastMessage;
    const auto json = StructuredMessage::data(message.content, StructuredMessage::kPartyInvite);
    if (!json)
        return std::nullopt;
    const auto partyId = JsonRead::textOr(*json, u"party_id"_s, {});
    const auto intent = JsonRead::textOr(*json, u"intent"_s, QString::fromLatin1(kDefaultPartyIntent));
    // Read only to judge the message: the name shown is the sender's own.
    const auto claimedName = JsonRead::textOr(*json, u"inviter_name"_s, {});
    const auto members = inviteInteger(*json, u"member_count"_s, 1);
    const auto size = inviteInteger(*json, u"max_size"_s, 4);
    // One field of the wrong kind rejects the whole message; absent ones have already received
    // their defaults.
    if (!partyId || !intent || !claimedName || !members || !size)
        return std::nullopt;

    PartyInviteItem item;
    item.channelId = channel.channelId;
    item.partyId = *partyId;
    item.intent = *intent;
    item.memberCount = *members;
    item.maxSize = *size;
    // With the own id unknown, no invitation counts as sent by this person.
    item.sentByMe = !myUserId.isEmpty() && message.senderId == myUserId;
    item.time = channel.lastMessageAt;
    // Stands unless the sender is among the participants with a name that is not empty.
    item.inviterName = StructuredMessage::kSomeone;
    QStringList others;
    for (const auto &person : channel.participants) {
        const auto name = person.displayName.value_or(QString());
        if (person.userId == message.senderId && !name.isEmpty())
            item.inviterName = name;
        if (person.userId != myUserId)
            others.append(name.isEmpty() ? u"User"_s : name);
    }
    // With two others, one named Ann and one without a name, this reads "Ann, User". The channel's
    // own name serves when nobody else is listed.
    item.inviteeName = others.isEmpty() ? channel.displayName() : others.join(u", "_s);
    return item;
}

// Each unit is rounded down: 119 seconds give "1m ago", 3599 give "59m ago", and 6 days 23 hours
// give "6d ago". From 7 days on it is the local month and day. A time ahead of now gives "Just
// now"; a missing or invalid one gives an empty text.
QString PartyInviteItem::timeAgo(const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time || !time->isValid())
        return {};
    const qint64 seconds = time->secsTo(now);
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (minutes < 1)
        return u"Just now"_s;
    if (minutes < 60)
        return u"%1m ago"_s.arg(minutes);
    if (hours < 24)
        return u"%1h ago"_s.arg(hours);
    if (days < 7)
        return u"%1d ago"_s.arg(days);
    const auto local = time->toLocalTime().date();
    return u"%1/%2"_s.arg(local.month()).arg(local.day());
}

int PartyInvitesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant PartyInvitesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto &item = _items.at(index.row());
    // A status that is neither live nor ended, an empty one included, shows as "Checking..." and
    // offers no join.
    const bool ended = item.status == u"expired"_s || item.status == u"disbanded"_s;
    const bool live = item.status == u"lobby"_s;
    switch (role) {
    case PartyIdRole:
        return item.partyId;
    case EmojiRole:
        return PartyIntentLabel::of(item.intent).emoji;
    case TitleRole:
        return PartyIntentLabel::of(item.intent).title;
    case SubtitleRole:
        return item.sentByMe ? u"You invited "_s + item.inviteeName : u"From "_s + item.inviterName;
    case TimeAgoRole:
        return _ages.value(index.row());
    case MemberTextRole:
        return u"%1/%2"_s.arg(item.memberCount).arg(item.maxSize);
    case StatusRole:
        return item.status;
    case StatusTextRole:
        return live ? u"Active"_s : ended ? u"Ended"_s : u"Checking..."_s;
    case StatusToneRole:
        return live ? u"active"_s : ended ? u"ended"_s : u"checking"_s;
    case ActionRole:
        // Tested before the status, so an invitation this person sent reads "sent" even when its
        // party is live or over.
        if (item.sentByMe)
            return u"sent"_s;
        // A live party without an id falls through to an empty action, as there is nothing to join
        // by.
        if (live && !item.partyId.isEmpty())
            return u"join"_s;
        return ended ? u"expired"_s : QString();
    case JoiningRole:
        return !item.partyId.isEmpty() && _joining.contains(item.partyId);
    default:
        return {};
    }
}

QHash<int, QByteArray> PartyInvitesModel::roleNames() const
{
    return {{PartyIdRole, "partyId"},   {EmojiRole, "emoji"},           {TitleRole, "title"},
            {SubtitleRole, "subtitle"}, {TimeAgoRole, "timeAgo"},       {MemberTextRole, "memberText"},
            {StatusRole, "status"},     {StatusTextRole, "statusText"}, {StatusToneRole, "statusTone"},
            {ActionRole, "action"},     {JoiningRole, "joining"}};
}

// Items and ages change inside one reset, so a view does not read a row with another row's age.
// The ages stay as of now until the next call.
void PartyInvitesModel::setItems(QList<PartyInviteItem> items, const QDateTime &now)
{
    beginResetModel();
    _items = std::move(items);
    _ages.clear();
    for (const auto &item : std::as_const(_items))
        _ages.append(PartyInviteItem::timeAgo(item.time, now));
    endResetModel();
}

void PartyInvitesModel::setJoining(const QSet<QString> &partyIds)
{
    if (_joining == partyIds)
        return;
    // Finds the ids that differ, as union minus intersection: from {a, b} to {b, c} the union is
    // {a, b, c}, the intersection {b}, leaving {a, c}. The intersection works on a copy because
    // intersect() alters its set.
    auto changed = _joining;
    changed.unite(partyIds);
    changed.subtract(QSet<QString>(_joining).intersect(partyIds));
    // Stored before the signals, because views answer dataChanged by reading JoiningRole from this
    // set.
    _joining = partyIds;
    // Goes through all rows, since several channels may carry an invitation to the same party.
    for (int row = 0; row < _items.size(); ++row) {
        if (changed.contains(_items.at(row).partyId))
            Q_EMIT dataChanged(index(row), index(row), {JoiningRole});
    }
}

} // namespace tovana

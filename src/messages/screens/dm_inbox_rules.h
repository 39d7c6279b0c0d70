#pragma once

#include "friends/friend_request.h"
#include "messages/dm_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace tovana {

// The inbox's decisions from values: the row texts, which channels a filter
// and a search keep and in which order, the party-invite count, the
// composer's recipients and default group name, and what the conversation
// screen is opened with.
namespace DmInboxRules {

inline const QString kFilterAll = QStringLiteral("All");
inline const QString kFilterUnread = QStringLiteral("Unread");
inline const QString kFilterPartyInvites = QStringLiteral("Party Invites");

// The preview's most characters: more than one line never shows.
inline constexpr qsizetype kPreviewChars = 200;
// One line for a last message: structured messages get their own words.
[[nodiscard]] QString previewText(const std::optional<QString> &content);
// "45s", "1m 15s": a call's length in the inbox preview and on the call card.
[[nodiscard]] QString durationText(qint64 seconds);
// "Just now", "5m ago", "3h ago", "2d ago", "1w ago"; empty without a time.
// The match history uses it too.
[[nodiscard]] QString agoText(const std::optional<QDateTime> &time, const QDateTime &now);
// The unread pill: the count, "99+" above 99.
[[nodiscard]] QString badgeText(qint64 unread);

// The participant a channel's row shows: the first that is not the person,
// else the first; none without participants.
[[nodiscard]] std::optional<DMParticipant> otherParticipant(const DMChannel &channel, const QString &userId);
[[nodiscard]] bool isPartyInvite(const DMChannel &channel);
// Unread party invites others sent.
[[nodiscard]] int partyInviteCount(const QList<DMChannel> &channels, const QString &userId);
// The channels shown, newest first. A search text searches every channel,
// whatever the filter; `query` is already lower case.
[[nodiscard]] QList<DMChannel> visibleChannels(const QList<DMChannel> &channels, const QString &filter,
                                               const QString &query);

// The composer's recipients: partners of one-to-one conversations, then
// the contacts, then friends; the first source naming a person wins. Each
// entry: "id", "name", "avatar", "isOnline" and, from a conversation,
// "channelArn" and "channelId". Contacts without an id are left out.
[[nodiscard]] QVariantList composeRecipients(const QList<DMChannel> &channels, const QVariantList &contacts,
                                             const QList<FriendInfo> &friends, const QString &userId);
// "A, B, C +2 more".
[[nodiscard]] QString defaultGroupName(const QStringList &names);

// The conversation screen's arguments: for a listed channel as that person
// sees it; for a contact of the contacts page; for a composer entry with the
// channel found for it (its arn empty while none); for a group just made
// with `memberCount` people.
[[nodiscard]] QVariantMap conversationOf(const DMChannel &channel, const QString &userId);
[[nodiscard]] QVariantMap conversationOfContact(const QVariantMap &contact);
[[nodiscard]] QVariantMap conversationOfEntry(const QVariantMap &entry, const QString &channelId,
                                              const QString &channelArn);
[[nodiscard]] QVariantMap conversationOfNewGroup(const DMChannel &channel, const QString &userId, int memberCount);

// The sample conversations of test accounts and the developer switch, and
// adding those not listed yet.
[[nodiscard]] QList<DMChannel> sampleChannels(const QDateTime &now);
void addSamples(QList<DMChannel> &channels, const QDateTime &now);

} // namespace DmInboxRules

} // namespace tovana

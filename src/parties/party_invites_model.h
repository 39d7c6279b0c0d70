#pragma once

#include "messages/dm_records.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovana {

// One party invitation as the invites screen lists it: the last message of
// a direct channel.
struct PartyInviteItem
{
    QString channelId;
    QString partyId;
    QString intent;
    // The channel participant who sent the message: the backend vouches for
    // the sender, not for a name inside the message.
    QString inviterName;
    // Whom a sent invitation went to.
    QString inviteeName;
    qint64 memberCount = 1;
    qint64 maxSize = 4;
    bool sentByMe = false;
    std::optional<QDateTime> time;
    QString status = QStringLiteral("unknown");

    // The invitation a channel's last message carries, or none: no last
    // message, another message, a tail after the marker that is no JSON
    // object, or a key of another type than its own.
    [[nodiscard]] static std::optional<PartyInviteItem> fromChannel(const DMChannel &channel, const QString &myUserId);
    // "Just now", "5m ago", "3h ago", "2d ago", then the month and day
    // ("3/7"); empty without a time.
    [[nodiscard]] static QString timeAgo(const std::optional<QDateTime> &time, const QDateTime &now);
};

// The invites screen's cards.
class PartyInvitesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role {
        PartyIdRole = Qt::UserRole + 1,
        EmojiRole,
        TitleRole,
        SubtitleRole,
        TimeAgoRole,
        MemberTextRole,
        StatusRole,
        // "Active", "Ended" or "Checking...".
        StatusTextRole,
        // "active", "ended" or "checking".
        StatusToneRole,
        // "join", "sent", "expired" or "" (nothing to do).
        ActionRole,
        JoiningRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // Replaces the list whole; the age labels are taken at `now`.
    void setItems(QList<PartyInviteItem> items, const QDateTime &now);
    // The party ids whose join is under way.
    void setJoining(const QSet<QString> &partyIds);
    [[nodiscard]] const QList<PartyInviteItem> &items() const { return _items; }

private:
    QList<PartyInviteItem> _items;
    QStringList _ages;
    QSet<QString> _joining;
};

} // namespace tovana

#pragma once

#include "foundation/app_services.h"
#include "friends/friend_request.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

class ClockTimer;
class PartyService;

// The invite sheet of a party lobby: the person's friends, filtered by the
// search, each invited at most once from this lobby; and the party's join
// link to copy or share. Everything but the invited ids starts afresh with
// each opening. The friends are the friend list of the root's
// FriendRequestService: a friend made on another screen shows here at once.
class PartyInviteSheetController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY inputsChanged)
    Q_PROPERTY(QString partyId READ partyId WRITE setPartyId NOTIFY inputsChanged)
    Q_PROPERTY(QString shareCode READ shareCode WRITE setShareCode NOTIFY inputsChanged)
    // The lobby's invited ids when the sheet opened.
    Q_PROPERTY(QStringList invitedUserIds READ invitedUserIds WRITE setInvitedUserIds NOTIFY friendsChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool isLoadingFriends READ isLoadingFriends NOTIFY isLoadingFriendsChanged)
    Q_PROPERTY(bool hasFriends READ hasFriends NOTIFY friendsChanged)
    // The friends the query matches: userId, displayName, initial, avatarUrl
    // and state ("invite", "inviting" or "invited").
    Q_PROPERTY(QVariantList friends READ friends NOTIFY friendsChanged)
    // Empty without a share code.
    Q_PROPERTY(QString shareLink READ shareLink NOTIFY inputsChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
public:
    static constexpr qint64 kCopiedMs = 2000;

    explicit PartyInviteSheetController(QObject *parent = nullptr);
    ~PartyInviteSheetController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QString token() const { return _token; }
    void setToken(const QString &token);
    [[nodiscard]] QString partyId() const { return _partyId; }
    void setPartyId(const QString &partyId);
    [[nodiscard]] QString shareCode() const { return _shareCode; }
    void setShareCode(const QString &shareCode);
    [[nodiscard]] QStringList invitedUserIds() const;
    void setInvitedUserIds(const QStringList &ids);
    [[nodiscard]] QString searchQuery() const { return _searchQuery; }
    void setSearchQuery(const QString &query);
    [[nodiscard]] bool isLoadingFriends() const { return _isLoadingFriends; }
    [[nodiscard]] bool hasFriends() const;
    [[nodiscard]] QVariantList friends() const;
    [[nodiscard]] QString shareLink() const;
    [[nodiscard]] bool copied() const { return _copied; }
    [[nodiscard]] bool isInviting(const QString &userId) const { return _invitingIds.contains(userId); }

    // Loads the friends once.
    Q_INVOKABLE void start();
    Q_INVOKABLE void inviteFriend(const QString &userId, const QString &displayName);
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void share();
    // The sheet closed: answers that arrive later change nothing.
    Q_INVOKABLE void dispose();

    QCoro::Task<> loadFriends();
    QCoro::Task<> invite(QString userId, QString displayName);

    [[nodiscard]] static QString joinLink(const QString &host, const QString &shareCode);

Q_SIGNALS:
    void servicesChanged();
    void inputsChanged();
    void searchQueryChanged();
    void isLoadingFriendsChanged();
    void friendsChanged();
    void copiedChanged();
    // A friend's invitation went through: the lobby remembers them.
    void invited(const QString &userId);

private:
    PartyService &_partyService();
    [[nodiscard]] const QList<FriendInfo> &_friends() const;

    QPointer<AppServices> _services;
    QString _token;
    QString _partyId;
    QString _shareCode;
    QString _searchQuery;
    bool _started = false;
    bool _disposed = false;
    bool _isLoadingFriends = true;
    bool _copied = false;
    QSet<QString> _invitedIds;
    QSet<QString> _invitingIds;
    std::unique_ptr<PartyService> _parties;
};

} // namespace tovana

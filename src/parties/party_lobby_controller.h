#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace tovana {

class Connectivity;
class MeetingPlatform;
class PartyLobbySession;
class PartyLobbyVoice;
class PartyService;
class VideoChatApi;

// The party lobby's controller, a façade over the party (PartyLobbySession:
// create or join, the status poll, the leader's requests, leaving) and the
// lobby's voice (PartyLobbyVoice). It publishes what the page draws and
// asks the page to navigate: closeRequested, or waitingScreenRequested with
// the waiting screen's arguments once the party was matched.
class PartyLobbyController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString intent READ intent WRITE setIntent NOTIFY intentChanged)
    // Empty: a new party is created.
    Q_PROPERTY(QString partyId READ partyId WRITE setPartyId NOTIFY partyIdChanged)
    Q_PROPERTY(QString title READ title NOTIFY intentChanged)
    Q_PROPERTY(int partySize READ partySize NOTIFY intentChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasParty READ hasParty NOTIFY hasPartyChanged)
    Q_PROPERTY(bool isLeader READ isLeader NOTIFY isLeaderChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(bool isStartingMatchmaking READ isStartingMatchmaking NOTIFY isStartingMatchmakingChanged)
    Q_PROPERTY(QString shareCode READ shareCode NOTIFY shareCodeChanged)
    Q_PROPERTY(QString token READ token NOTIFY hasPartyChanged)
    // One map per member place: userId, name ("You" for the person),
    // displayName, initial, avatarUrl, isMe, isLeader, micLive, mutedByLeader,
    // hasOptions (the leader's member sheet opens on it).
    Q_PROPERTY(QVariantList members READ members NOTIFY membersChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY membersChanged)
    Q_PROPERTY(int freePlaces READ freePlaces NOTIFY membersChanged)
    Q_PROPERTY(bool canInvite READ canInvite NOTIFY canInviteChanged)
    Q_PROPERTY(bool micAvailable READ micAvailable NOTIFY micAvailableChanged)
    Q_PROPERTY(bool isMicMuted READ isMicMuted NOTIFY isMicMutedChanged)
    // The service did not answer the last status request: the page says so
    // (the voice and the start cannot work meanwhile).
    Q_PROPERTY(bool isUnreachable READ isUnreachable NOTIFY isUnreachableChanged)
    // Friends invited from this lobby; the invite sheet starts from them.
    Q_PROPERTY(QStringList invitedUserIds READ invitedUserIds NOTIFY invitedUserIdsChanged)
public:
    // The page's form: the meeting and connectivity of the process.
    explicit PartyLobbyController(QObject *parent = nullptr);
    PartyLobbyController(AppServices &services, MeetingPlatform &meeting, Connectivity &connectivity,
                         QObject *parent = nullptr);
    ~PartyLobbyController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QString intent() const { return _intent; }
    void setIntent(const QString &intent);
    [[nodiscard]] QString partyId() const;
    void setPartyId(const QString &partyId);

    [[nodiscard]] QString title() const;
    [[nodiscard]] int partySize() const;
    [[nodiscard]] bool isLoading() const;
    [[nodiscard]] bool hasParty() const;
    [[nodiscard]] bool isLeader() const;
    [[nodiscard]] bool isSearching() const;
    [[nodiscard]] bool isStartingMatchmaking() const;
    [[nodiscard]] QString shareCode() const;
    [[nodiscard]] QString token() const;
    [[nodiscard]] QVariantList members() const;
    [[nodiscard]] int memberCount() const;
    [[nodiscard]] int freePlaces() const;
    [[nodiscard]] bool canInvite() const;
    [[nodiscard]] bool micAvailable() const;
    [[nodiscard]] bool isMicMuted() const;
    [[nodiscard]] bool isUnreachable() const;
    [[nodiscard]] QStringList invitedUserIds() const { return _invitedUserIds; }
    [[nodiscard]] bool isClosed() const { return _closed; }
    [[nodiscard]] PartyLobbySession *session() const { return _session.get(); }
    [[nodiscard]] PartyLobbyVoice *voice() const { return _voice.get(); }

    // Reads the person's token and id, then creates or joins the party.
    Q_INVOKABLE void start();
    Q_INVOKABLE void toggleMicrophone();
    Q_INVOKABLE void startMatchmaking();
    // The back arrow and Escape: closes at once without a party or for a
    // leader alone; otherwise asks first (leaveConfirmationRequested, then
    // confirmLeave). Escape reaches it through the back dispatcher while the
    // lobby is the top page, so the navigator does not simply pop it.
    Q_INVOKABLE void requestLeave();
    Q_INVOKABLE void confirmLeave();
    Q_INVOKABLE void toggleMuteMember(const QString &userId, bool mute);
    Q_INVOKABLE void markInvited(const QString &userId);
    // The page went away: the voice is left, the party is not.
    Q_INVOKABLE void dispose();

    QCoro::Task<> run();
    QCoro::Task<> leave();

Q_SIGNALS:
    void servicesChanged();
    void intentChanged();
    void partyIdChanged();
    void isLoadingChanged();
    void hasPartyChanged();
    void isLeaderChanged();
    void isSearchingChanged();
    void isStartingMatchmakingChanged();
    void shareCodeChanged();
    void membersChanged();
    void canInviteChanged();
    void micAvailableChanged();
    void isMicMutedChanged();
    void isUnreachableChanged();
    void invitedUserIdsChanged();

    void closeRequested();
    // The waiting screen's arguments, the queue service among them.
    void waitingScreenRequested(const QVariantMap &arguments);
    void leaveConfirmationRequested(const QString &title, const QString &message, const QString &confirmLabel);

private:
    void _build();
    void _publish();
    void _close();
    void _onMatched(std::optional<QString> roomId, int groupSize);
    void _onEnded(const QString &message);
    void _takeBack();
    void _releaseBack();
    [[nodiscard]] bool _isTop() const;
    [[nodiscard]] bool _shown() const { return !_closed && !_disposed; }

    QPointer<AppServices> _services;
    MeetingPlatform *_meeting = nullptr;
    Connectivity *_connectivity = nullptr;
    QString _intent = QStringLiteral("make_friends");
    QString _requestedPartyId;
    std::unique_ptr<PartyService> _parties;
    std::unique_ptr<VideoChatApi> _videoApi;
    std::unique_ptr<PartyLobbySession> _session;
    std::unique_ptr<PartyLobbyVoice> _voice;
    QStringList _invitedUserIds;
    std::optional<int> _backInterceptor;
    int _routeId = 0;
    bool _started = false;
    bool _closed = false;
    bool _disposed = false;

    // What the page was last told, to emit only what moved.
    struct Published
    {
        bool isLoading = true;
        bool hasParty = false;
        bool isLeader = false;
        bool isSearching = false;
        bool isStartingMatchmaking = false;
        QString shareCode;
        QVariantList members;
        bool canInvite = false;
        bool micAvailable = false;
        bool isMicMuted = true;
        bool isUnreachable = false;
        QString partyId;
    } _published;
};

} // namespace tovana

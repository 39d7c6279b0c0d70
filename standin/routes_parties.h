#pragma once

#include "caller_limit.h"
#include "standin_backend.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovana::standin {

// Friend parties: creating one (its leader gets a share code and a lobby
// voice room in the rooms area), joining, the status with members and muted
// members, the leader's matchmaking start and mute (refused for anyone
// else), invitations (a "__PARTY_INVITE__" message in the direct channel of
// inviter and friend), leaving (the leader's leave disbands) and the public
// lookup by share code.
//
// A party in matchmaking is matched once matchAfterMs passed on the Clock
// (read at its next status): the rooms area opens a group room for the
// members and Sam, the scripted partner, who has accepted at once, and the
// matchmaking area holds the match, so the waiting screen's preview and
// answers work as for any group match.
//
// A member who has been heard from (create, join, their lobby's status
// polls) and then stays silent for presenceLapseMs while the party gathers
// or searches has gone (a closed or killed app): they are removed, and a
// leader's going disbands the party. A declined group returns the party to
// its lobby, and so does a search the last member leaves: the leader alone
// is no group.
//
// Scripting, for tests here and for a person trying the app (the routes
// below /standin/ are the stand-in's own; they take the caller's token and
// let only the party's leader act, or a member leave themselves):
//   POST /standin/parties/{partyId}/members  {"user_id": id?}  a seeded person
//        joins (Sam when no id is given);
//   POST /standin/parties/{partyId}/members/{userId}/leave     they leave;
//   POST /standin/parties/{partyId}/state    {"status": text?, "total_participants": number or null?,
//        "room_id": text?}  the party's status set as it stands (e.g. "expired").
class PartiesArea : public RouteArea
{
public:
    struct Party
    {
        QString partyId;
        QString shareCode;
        QString intent;
        QString leaderId;
        QStringList members; // the leader first, then in the order they joined
        QHash<QString, qint64> joinedAtMs;
        // When each member was last heard from; seeded members never are.
        QHash<QString, qint64> seenAtMs;
        QStringList muted;
        // "lobby", "queued", "matched", "disbanded" or "expired".
        QString status = QStringLiteral("lobby");
        QString lobbyRoomId;
        QString roomId; // the group room once matched
        std::optional<int> totalParticipants;
        qint64 queuedAtMs = 0;
    };

    // What a search ends with once matchAfterMs passed.
    enum class SearchOutcome { Match, BackToLobby, KeepSearching };

    static constexpr int kMaxPartySize = 4;
    static constexpr qint64 kMatchAfterMs = 6000;
    // Five missed polls of a lobby (every 3 s).
    static constexpr qint64 kPresenceLapseMs = 15000;
    // Unknown share codes one caller looks up before the lookup refuses them for a while.
    static constexpr int kLookupMissesPerWindow = 20;
    static constexpr qint64 kLookupWindowMs = 60000;
    // Invites one person sends in any window: each one is a message to a friend.
    static constexpr int kInvitesPerWindow = 30;
    static constexpr qint64 kInviteWindowMs = 60000;

    explicit PartiesArea(StandinBackend &backend);

    qint64 matchAfterMs = kMatchAfterMs;
    qint64 presenceLapseMs = kPresenceLapseMs;
    SearchOutcome searchOutcome = SearchOutcome::Match;
    QHash<QString, Party> parties; // by party id
    // Every invitation accepted, as {"party_id", "from", "to"}.
    QList<QJsonObject> invites;

    // A new party led by that person; returns its id.
    QString createParty(const QString &leaderId, const QString &intent);
    // Adds a member (a join answers the same for someone already in);
    // false when the party is unknown, over or full.
    bool addMember(const QString &partyId, const QString &userId);
    // A member leaves; the leader's leave disbands the party.
    void removeMember(const QString &partyId, const QString &userId);
    [[nodiscard]] Party *party(const QString &partyId);
    // The signed-in caller and the party named in the path; without either,
    // `refusal` holds the answer to send.
    [[nodiscard]] std::pair<std::optional<StandinBackend::Caller>, Party *> callerAndParty(const Request &r,
                                                                                           Response *refusal);
    [[nodiscard]] Party *partyByShareCode(const QString &shareCode);

private:
    [[nodiscard]] QJsonObject memberJson(const Party &party, const QString &userId) const;
    [[nodiscard]] QJsonArray membersJson(const Party &party) const;
    [[nodiscard]] QJsonObject statusJson(Party &party);
    [[nodiscard]] QString nameOf(const QString &userId) const;
    [[nodiscard]] QString newShareCode();
    void advanceSearch(Party &party);
    void noteSeen(Party &party, const QString &userId);
    void dropLapsedMembers(Party &party);
    void matchParty(Party &party);
    // The inviter's message in the direct channel with the friend.
    void sendInvite(const Party &party, const QString &fromId, const QString &toId);
    void registerMemberRoutes();
    void registerLeaderRoutes();
    void registerScriptRoutes();

    StandinBackend &_backend;
    CallerLimit _lookupMisses{kLookupMissesPerWindow, kLookupWindowMs};
    CallerLimit _invitesSent{kInvitesPerWindow, kInviteWindowMs};
};

} // namespace tovana::standin

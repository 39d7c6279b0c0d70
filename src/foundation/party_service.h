#pragma once

#include "signed_in_request.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovana {

class AppServices;

// One member of a party as every party answer lists it. fromJson raises
// RecordTypeError when a key holds another JSON type than its own.
struct PartyMember
{
    QString userId;
    QString displayName = QStringLiteral("Unknown");
    std::optional<QString> avatarUrl;
    QDateTime joinedAt;
    bool isGuest = false;

    static PartyMember fromJson(const QJsonObject &json);
};

// Reads a "members" list; one unreadable member makes the whole list
// unreadable (RecordTypeError).
QList<PartyMember> partyMembersFromJson(const QJsonValue &members);

struct PartyCreateAnswer
{
    QString partyId;
    QString shareCode;
    QString lobbyRoomId;
    QList<PartyMember> members;
};

struct PartyJoinAnswer
{
    QString lobbyRoomId;
    bool isLeader = false;
    QList<PartyMember> members;
};

// "lobby", "queued", "matched", "disbanded" or "expired".
struct PartyStatusAnswer
{
    QString status;
    QString roomId;
    std::optional<int> totalParticipants;
    QList<PartyMember> members;
    QString shareCode;
    QStringList mutedMembers;
    QString intent;
};

// A status request's outcome for the lobby, which follows the party: the
// answer, or why there is none. A party the backend no longer knows (404,
// 410) is gone; no answer at all, or a server failure, is unreachable.
struct PartyStatusReply
{
    std::optional<PartyStatusAnswer> answer;
    bool gone = false;
    bool unreachable = false;
};

// The backend's party endpoints. Holds no state: create one where it is
// needed. No operation raises; each failure ends in nothing or false after
// its toast and log line.
class PartyService
{
public:
    explicit PartyService(AppServices &services);

    QCoro::Task<std::optional<PartyCreateAnswer>> createParty(QString intent, QString token);
    QCoro::Task<std::optional<PartyJoinAnswer>> joinParty(QString partyId, QString token);
    QCoro::Task<std::optional<PartyStatusAnswer>> getPartyStatus(QString partyId, QString token);
    // getPartyStatus with the reason of a missing answer (same log, no toast).
    QCoro::Task<PartyStatusReply> fetchPartyStatus(QString partyId, QString token);
    QCoro::Task<std::optional<QJsonObject>> startPartyMatchmaking(QString partyId, QString token);
    QCoro::Task<bool> inviteToParty(QString friendUserId, QString partyId, QString token);
    QCoro::Task<bool> muteMember(QString memberUserId, bool mute, QString partyId, QString token);
    QCoro::Task<bool> leaveParty(QString partyId, QString token);

    // The same calls for the signed-in person, with the stored token; without
    // one nothing is sent and the reply says so.
    QCoro::Task<SignedInReply<std::optional<PartyJoinAnswer>>> joinParty(QString partyId);
    QCoro::Task<SignedInReply<std::optional<PartyStatusAnswer>>> getPartyStatus(QString partyId);

private:
    AppServices &_services;
};

} // namespace tovana

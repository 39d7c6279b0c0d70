#pragma once

#include "meeting_relay.h"
#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tovana::standin {

// Video rooms: joining a room's meeting (its credentials point at the local
// meeting relay), leaving, ending a session, searching public rooms, a
// person's room history, one room's details and creating a public group.
// Only the room's own participants get its credentials (anyone may become
// one of a public group that has room); each attendee of a meeting gets a
// fresh random join token, which the relay checks through attendeeForToken.
// The seeded community groups each have three members the relay plays.
class VideoRoomsArea : public RouteArea, public MeetingAdmission
{
public:
    struct Attendee
    {
        QString roomId;
        QString meetingId;
        QString attendeeId;
        QString userId;
        QString joinToken;
    };
    // A member of a seeded group, played by the relay when someone joins.
    struct ScriptedMember
    {
        QString userId;
        QString name;
    };
    struct Room
    {
        QString roomId;
        QString roomType; // "1on1", "group" (a matched group) or "GROUP" (a community group)
        QString roomName;
        QString status = QStringLiteral("ACTIVE"); // ACTIVE, ENDED
        qint64 createdAtMs = 0;
        std::optional<qint64> endedAtMs;
        bool isPublic = false;
        QStringList interestTags;
        QStringList participants; // user ids allowed in
        QString meetingId;
        QHash<QString, Attendee> attendees; // by user id
        QStringList left;                   // user ids that left
        std::optional<qint64> endedDurationSeconds;
        // 0: by type (2 for "1on1", 8 for a matched group).
        qint64 maxParticipants = 0;
        QString creatorUserId;
        QList<ScriptedMember> scriptedMembers;
    };

    // A room's transcript job, started by the first end of its session. A
    // scripted job reports "processing" until its delay passed, then
    // "completed" with each person's insights; tests switch a job to fail,
    // refuse or answer in the wrong shape.
    struct TranscriptJob
    {
        enum class Mode { Scripted, Failed, Forbidden, Malformed };
        Mode mode = Mode::Scripted;
        qint64 startedAtMs = 0;
        qint64 delayMs = 0;
    };
    static constexpr qint64 kTranscriptDelayMs = 12'000;

    // A call that lasted this long counts as a successful connection.
    static constexpr qint64 kSuccessfulCallSeconds = 120;

    explicit VideoRoomsArea(StandinBackend &backend);

    // Past rooms of the demo account for the match history: two calls with
    // the second account, a short one with a stranger and a group room of
    // six, all ended; their transcripts turn ready after the usual delay.
    // Returns the id of the latest call with the second account.
    QString seedPastRooms();

    // A new room for these people; returns its id.
    QString createRoom(const QString &roomType, const QStringList &participants, const QString &roomName = {},
                       bool isPublic = false);
    [[nodiscard]] const Room *room(const QString &roomId) const;
    // The seeded community groups' names, and whether a room is a public
    // community group (its session ends leave it open).
    static const QStringList &seededGroupNames();
    [[nodiscard]] static bool isCommunityGroup(const Room &room);
    [[nodiscard]] static qint64 maxParticipantsOf(const Room &room);
    [[nodiscard]] static qint64 currentCountOf(const Room &room);
    // A participant's meeting credentials for the room, issuing their
    // attendee on first use (a peep and the later join share it); none when
    // the room is unknown, ended or not theirs.
    [[nodiscard]] std::optional<QJsonObject> attendeeCredentials(const QString &roomId, const QString &userId);

    // The meeting relay's port (set by the relay when it starts); while 0 the
    // credentials carry an empty signaling address.
    void setRelayPort(quint16 port) { _relayPort = port; }
    [[nodiscard]] quint16 relayPort() const { return _relayPort; }
    // The attendee a join token was issued to, for the relay's check.
    [[nodiscard]] std::optional<Attendee> attendeeForToken(const QString &joinToken) const;
    // The relay admits only the meeting and attendee the token was issued for.
    [[nodiscard]] std::optional<QString> admit(const QString &meetingId, const QString &attendeeId,
                                               const QString &token) const override;
    // Only the scripted partner is played by the relay: a real person
    // matched with another joins from their own app.
    [[nodiscard]] QString partnerFor(const QString &meetingId, const QString &userId) const override;
    // A seeded group's three members, or the scripted partner.
    [[nodiscard]] QStringList partnersFor(const QString &meetingId, const QString &userId) const override;
    [[nodiscard]] QString displayNameOf(const QString &userId) const override;
    // The meeting relay the rooms' credentials point at, on its own loopback port.
    [[nodiscard]] MeetingRelay &meetingRelay() { return *_relay; }

    QHash<QString, Room> rooms;
    QHash<QString, qint64> successfulConnections; // user id -> count
    QList<QJsonObject> sessionEnds;               // accepted session-end bodies, with "user_id"
    QHash<QString, TranscriptJob> transcripts;    // by room id

private:
    [[nodiscard]] QJsonObject credentialsFor(const Room &room, const Attendee &attendee) const;
    // A live room lists who is in it now; the history lists everyone who
    // took part, those who left included.
    enum class People { Present, Everyone };
    [[nodiscard]] QJsonObject roomJson(const Room &room, People people = People::Present) const;
    void addHistoryDetailsAndCreation();
    [[nodiscard]] QJsonObject transcriptJson(const Room &room, const TranscriptJob &job, const QString &userId) const;

    StandinBackend &_backend;
    quint16 _relayPort = 0;
    std::unique_ptr<MeetingRelay> _relay;
};

} // namespace tovana::standin

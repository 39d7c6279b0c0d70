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
// meeting relay), leaving, ending a session and searching public rooms. Only
// the room's own participants get its credentials; each attendee of a
// meeting gets a fresh random join token, which the relay checks through
// attendeeForToken.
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
    struct Room
    {
        QString roomId;
        QString roomType; // "1on1" or "group"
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
    };

    // A call that lasted this long counts as a successful connection.
    static constexpr qint64 kSuccessfulCallSeconds = 120;

    explicit VideoRoomsArea(StandinBackend &backend);

    // A new room for these people; returns its id.
    QString createRoom(const QString &roomType, const QStringList &participants, const QString &roomName = {},
                       bool isPublic = false);
    [[nodiscard]] const Room *room(const QString &roomId) const;

    // The meeting relay's port (set by the relay when it starts); while 0 the
    // credentials carry an empty signaling address.
    void setRelayPort(quint16 port) { _relayPort = port; }
    [[nodiscard]] quint16 relayPort() const { return _relayPort; }
    // The attendee a join token was issued to, for the relay's check.
    [[nodiscard]] std::optional<Attendee> attendeeForToken(const QString &joinToken) const;
    // The relay admits only the meeting and attendee the token was issued for.
    [[nodiscard]] std::optional<QString> admit(const QString &meetingId, const QString &attendeeId,
                                               const QString &token) const override;
    [[nodiscard]] QString partnerFor(const QString &meetingId, const QString &userId) const override;
    // The meeting relay the rooms' credentials point at, on its own loopback port.
    [[nodiscard]] MeetingRelay &meetingRelay() { return *_relay; }

    QHash<QString, Room> rooms;
    QHash<QString, qint64> successfulConnections; // user id -> count
    QList<QJsonObject> sessionEnds;               // accepted session-end bodies, with "user_id"

private:
    [[nodiscard]] QJsonObject credentialsFor(const Room &room, const Attendee &attendee) const;
    [[nodiscard]] QJsonObject roomJson(const Room &room) const;

    StandinBackend &_backend;
    quint16 _relayPort = 0;
    std::unique_ptr<MeetingRelay> _relay;
};

} // namespace tovana::standin

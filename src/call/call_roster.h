#pragma once

#include "platform/meeting_platform.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace tovana {

// One tile's person on the call screen.
struct CallParticipant
{
    QString userId;
    QString attendeeId;
    QString name;
    QString imageUrl;
    bool isMicOn = true;
    bool isVideoOn = true;
    bool isLocal = false;
    // The meeting's video tile, -1 while the camera shows nothing.
    int tileId = -1;

    [[nodiscard]] QVariantMap toVariant() const;
    friend bool operator==(const CallParticipant &, const CallParticipant &) = default;
};

// The call screen's participant list. The first entry stands for the partner
// and the second for the person themself; further entries follow in the
// meeting's order. A real call builds it from the meeting's attendees with
// names from the partner or the room's details; only a mock call shows the
// built-in sample people.
class CallRoster : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxParticipants = 8;

    explicit CallRoster(QObject *parent = nullptr);

    // The built-in sample people (eight), their flags fixed.
    [[nodiscard]] static const QList<CallParticipant> &sampleParticipants();
    // The first n sample people, n being the count clamped to 2..8.
    void useSample(int participantCount);

    // Names for the meeting's user ids: the partner of a one-to-one call,
    // or everyone of a group room's details.
    void setPartner(const QString &userId, const QString &name, const QString &imageUrl = {});
    void setNames(const QHash<QString, QString> &namesByUserId);
    void setLocalName(const QString &name);

    // Rebuilds the list from the meeting's attendees; localAttendeeId marks
    // the person's own entry.
    void updateFromAttendees(const QList<MeetingAttendee> &attendees, const QString &localAttendeeId);

    // The debug menu's edits of a mock call.
    void replace(QList<CallParticipant> participants);

    [[nodiscard]] const QList<CallParticipant> &participants() const { return _participants; }
    [[nodiscard]] int count() const { return int(_participants.size()); }
    [[nodiscard]] QStringList names() const;
    // User ids of the others in the call, in roster order.
    [[nodiscard]] QStringList remoteUserIds() const;
    [[nodiscard]] QVariantList toVariantList() const;
    // The list the call's layouts draw. With holdPartnerPlace (a one-on-one
    // call) the partner keeps the first place while they are not in the
    // meeting, before they come and after they left, so the big tile never
    // shows the person's own video in the partner's place.
    [[nodiscard]] QVariantList viewList(bool holdPartnerPlace) const;
    // Whether a name for the user id is known (the partner's or the room's).
    [[nodiscard]] bool knowsName(const QString &userId) const;

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] QString _nameFor(const QString &userId) const;

    QList<CallParticipant> _participants;
    QHash<QString, QString> _names;
    QHash<QString, QString> _images;
    std::optional<QString> _partnerUserId;
    std::optional<QString> _partnerName;
    QString _localName = QStringLiteral("You");
};

} // namespace tovana

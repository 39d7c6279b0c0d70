#pragma once

#include "call/video_room.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>

#include <QCoroTask>

#include <optional>

namespace tovana {

class ChimeService;
class MeetingPlatform;
class VideoChatApi;

// The people in a group room's meeting, one cell each, named from the room's
// details: read once the call road's controller has joined the meeting, and
// again, once, for a person they do not name yet.
class GroupRoomRoster : public QObject
{
    Q_OBJECT
public:
    GroupRoomRoster(MeetingPlatform &platform, VideoChatApi &api, QString roomId, QString token,
                    QObject *parent = nullptr);

    // The meeting was joined: its people are followed and the details read.
    QCoro::Task<> follow(ChimeService *meeting);

    [[nodiscard]] bool hasDetails() const { return _hasDetails; }
    [[nodiscard]] const std::optional<VideoRoom> &room() const { return _room; }

    // One map per remote attendee: attendeeId, name, muted, videoOn.
    [[nodiscard]] QVariantList cells() const;
    [[nodiscard]] int remoteCount() const;
    // The room's name from its details, else "Video Chat".
    [[nodiscard]] QString title() const;
    // The first remote person's name, else the room's first; none without one.
    [[nodiscard]] std::optional<QString> partnerName() const;
    // The name a person is shown by: from the room's details, never their id.
    [[nodiscard]] QString nameOf(const QString &userId) const { return _names.value(userId); }

Q_SIGNALS:
    // The details or the people moved.
    void changed();

private:
    QCoro::Task<> _readDetails();
    void _onMeetingChanged();
    void _learnNames(const VideoRoom &room);

    MeetingPlatform &_platform;
    VideoChatApi &_api;
    QString _roomId;
    QString _token;
    QPointer<ChimeService> _meeting;
    std::optional<VideoRoom> _room;
    QHash<QString, QString> _names; // user id -> name
    QSet<QString> _askedAbout;      // unnamed user ids the details were read again for
    bool _hasDetails = false;
    bool _readingDetails = false;
};

} // namespace tovana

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
class Clock;
class Connectivity;
class MeetingPlatform;
class ToastHub;
class VideoChatApi;

// A group room's meeting: the room joined on the backend, its meeting
// joined with a meeting service of its own, the room's details read, and
// the people in it as one cell each, named from the room's details (a
// person the details do not name yet has them read again, once). The
// meeting is left, and then the room, when this goes.
class GroupRoomMeeting : public QObject
{
    Q_OBJECT
public:
    GroupRoomMeeting(MeetingPlatform &platform, Connectivity &connectivity, Clock &clock, ToastHub &toasts,
                     VideoChatApi &api, QString roomId, QString token, QObject *parent = nullptr);
    ~GroupRoomMeeting() override;

    QCoro::Task<> join();

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] QString errorMessage() const { return _errorMessage; }
    [[nodiscard]] bool isJoined() const { return _joined; }
    [[nodiscard]] ChimeService *meeting() const { return _meeting; }
    [[nodiscard]] const std::optional<VideoRoom> &room() const { return _room; }

    // One map per remote attendee: attendeeId, name, muted, videoOn.
    [[nodiscard]] QVariantList cells() const;
    [[nodiscard]] int remoteCount() const;
    // The first remote person's name, else the first named person of the
    // room's details, else "Video Chat".
    [[nodiscard]] QString title() const;
    // The first remote person's name, else the room's first; none without one.
    [[nodiscard]] std::optional<QString> partnerName() const;
    // The name a person is shown by: from the room's details, never their id.
    [[nodiscard]] QString nameOf(const QString &userId) const { return _names.value(userId); }

    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] bool isReconnecting() const;
    [[nodiscard]] bool isVideoOn() const;
    [[nodiscard]] bool isMicOn() const;
    // "excellent", "fair", "poor" or "disconnected".
    [[nodiscard]] QString quality() const;

Q_SIGNALS:
    // Loading, the error, the roster or the media moved.
    void changed();
    // Joining finished: the round may start.
    void joined();

private:
    QCoro::Task<> _readDetails();
    void _fail(const QString &message);
    void _onMeetingChanged();
    void _learnNames(const VideoRoom &room);

    MeetingPlatform &_platform;
    Connectivity &_connectivity;
    Clock &_clock;
    ToastHub &_toasts;
    VideoChatApi &_api;
    QString _roomId;
    QString _token;
    QPointer<ChimeService> _meeting;
    std::optional<VideoRoom> _room;
    QHash<QString, QString> _names; // user id -> name
    QSet<QString> _askedAbout;      // unnamed user ids the details were read again for
    bool _isLoading = true;
    bool _joined = false;
    bool _readingDetails = false;
    QString _errorMessage;
};

} // namespace tovana

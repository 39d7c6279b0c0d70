/*
 * Holds one visit to a group room, from joining it to leaving it, and presents the meeting to the
 * page. join() gets credentials from the room API, enters a ChimeService meeting with them and
 * reads the room's details for names. Later meeting changes arrive in _onMeetingChanged(), which
 * may read the details again and passes the change on. The getters compute their answers from the
 * live meeting and the last details read, so the page should read them again after changed.
 * Destruction starts the leave, which continues on its own.
 */
#include "group_room_meeting.h"

#include "call/chime_service.h"
#include "call/video_chat_api.h"
#include "platform/detach.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGroupRoomMeeting, "tovana.parties.grouproom")

using namespace Qt::StringLiterals;

namespace tovana {

// The services are kept by reference and must outlive this object. The toast hub and the clock are
// needed longer still, until the detached leave has finished.
GroupRoomMeeting::GroupRoomMeeting(MeetingPlatform &platform, Connectivity &connectivity, Clock &clock,
                                   ToastHub &toasts, VideoChatApi &api, QString roomId, QString token, QObject *parent)
    : QObject(parent)
    , _platform(platform)
    , _connectivity(connectivity)
    , _clock(clock)
    , _toasts(toasts)
    , _api(api)
    , _roomId(std::move(roomId))
    , _token(std::move(token))
{
}

GroupRoomMeeting::~GroupRoomMeeting()
{
    // The leave runs on after this is gone: the meeting first, then the
    // room, also when joining failed or never finished.
    auto leaving = [](QPointer<ChimeService> meeting, ToastHub *toasts, Clock *clock, QString roomId,
                      QString token) -> QCoro::Task<> {
        if (meeting) {
            co_await meeting->leaveRoom();
            // The meeting may have been deleted during the wait, so the pointer is tested again
            // before use.
            if (meeting) {
                meeting->dispose();
                meeting->deleteLater();
            }
        }
        // The leave builds its own API object, so it does not depend on _api still existing by
        // then.
        VideoChatApi api(toasts, clock);
        co_await api.leaveRoom(roomId, token);
    };
    // What the leave needs is passed as arguments, which the coroutine keeps for itself. The
    // lambda captures nothing, because it is destroyed with the destructor's scope while the
    // coroutine may still be waiting.
    detach(leaving(_meeting, &_toasts, &_clock, _roomId, _token), lcGroupRoomMeeting());
}

QCoro::Task<> GroupRoomMeeting::join()
{
    // This object can be destroyed during each wait below, so self is tested after every one
    // before a member is used.
    QPointer<GroupRoomMeeting> self(this);
    _isLoading = true;
    _errorMessage.clear();
    Q_EMIT changed();
    try {
        auto joiningRoom = _api.joinRoom(_roomId, _token);
        const auto credentials = co_await std::move(joiningRoom);
        if (!self)
            co_return;
        if (!credentials) {
            _fail(u"Failed to join room"_s);
            co_return;
        }
        // Not a child: its leave outlives this object.
        auto *meeting = new ChimeService(_platform, _connectivity, _clock);
        // Stored before the meeting is entered, so that destruction halfway through joining still
        // finds a meeting to leave.
        _meeting = meeting;
        connect(meeting, &ChimeService::changed, this, &GroupRoomMeeting::_onMeetingChanged);
        meeting->followDesktopBackground();
        auto joiningMeeting = meeting->joinRoom(*credentials, _roomId);
        const bool entered = co_await std::move(joiningMeeting);
        if (!self)
            co_return;
        if (!entered) {
            // The meeting stays in _meeting after this failure; the destructor leaves and deletes
            // it.
            _fail(u"Failed to connect to video"_s);
            co_return;
        }
        auto reading = _api.getRoomDetails(_roomId, _token);
        const auto room = co_await std::move(reading);
        if (!self)
            co_return;
        // Missing details do not fail the join. The page then works without a room, and names can
        // still come from a later read.
        _room = room;
        if (room)
            _learnNames(*room);
        // Set only after the first read of the details. Until then _onMeetingChanged() passes
        // changes on but starts no reads of its own.
        _joined = true;
        _isLoading = false;
        Q_EMIT joined();
        Q_EMIT changed();
    } catch (const std::exception &e) {
        qCDebug(lcGroupRoomMeeting).noquote() << u"Error joining room: "_s + QString::fromUtf8(e.what());
        if (self)
            _fail(u"Error: "_s + QString::fromUtf8(e.what()));
    }
}

// Ends the loading state and shows the message; it does not leave the room or the meeting.
void GroupRoomMeeting::_fail(const QString &message)
{
    _errorMessage = message;
    _isLoading = false;
    Q_EMIT changed();
}

void GroupRoomMeeting::_learnNames(const VideoRoom &room)
{
    if (!room.participants)
        return;
    for (const auto &person : *room.participants) {
        // A blank username, or one that merely repeats the user id, is not stored, so the person
        // still counts as unnamed. " Ana " is stored as "Ana".
        if (person.username && !person.username->trimmed().isEmpty() && *person.username != person.userId)
            _names.insert(person.userId, person.username->trimmed());
    }
}

void GroupRoomMeeting::_onMeetingChanged()
{
    // Someone the details did not name yet: read them once more.
    if (_joined && !_readingDetails && _meeting) {
        const auto local = _platform.localAttendeeId();
        for (const auto &p : _meeting->participants()) {
            // Passes over the local attendee, people already named and people already asked about.
            // Without the last test, someone the server has no name for would cause a new read at
            // each meeting change.
            if (p.chimeAttendeeId == local || _names.contains(p.userId) || _askedAbout.contains(p.userId))
                continue;
            _askedAbout.insert(p.userId);
            detach(_readDetails(), lcGroupRoomMeeting());
            // One read fetches the whole room, so one unnamed person is enough to start it. If two
            // are unnamed, the second is asked about at a later change, should the first read not
            // have named them.
            break;
        }
    }
    Q_EMIT changed();
}

QCoro::Task<> GroupRoomMeeting::_readDetails()
{
    QPointer<GroupRoomMeeting> self(this);
    _readingDetails = true;
    auto reading = _api.getRoomDetails(_roomId, _token);
    const auto room = co_await std::move(reading);
    if (!self)
        co_return;
    // Cleared whether or not the read returned a room, so a later change can start another.
    _readingDetails = false;
    // An empty result keeps the previous room and names.
    if (room) {
        _room = room;
        _learnNames(*room);
    }
    Q_EMIT changed();
}

QVariantList GroupRoomMeeting::cells() const
{
    QVariantList out;
    if (!_meeting)
        return out;
    const auto local = _platform.localAttendeeId();
    for (const auto &p : _meeting->participants()) {
        if (p.chimeAttendeeId == local)
            continue;
        out.append(QVariantMap{{u"attendeeId"_s, p.chimeAttendeeId.value_or(QString())},
                               {u"name"_s, nameOf(p.userId)},
                               {u"muted"_s, p.isMuted},
                               {u"videoOn"_s, p.isVideoEnabled}});
    }
    return out;
}

int GroupRoomMeeting::remoteCount() const
{
    // Counted from cells(), so the number always matches the list shown.
    return int(cells().size());
}

std::optional<QString> GroupRoomMeeting::partnerName() const
{
    if (_meeting) {
        const auto local = _platform.localAttendeeId();
        for (const auto &p : _meeting->participants()) {
            if (p.chimeAttendeeId == local)
                continue;
            const auto name = nameOf(p.userId);
            if (!name.isEmpty())
                return name;
            // Only the first remote participant is tried here. If that one has no name, the search
            // moves on to the room's details and not to the next participant.
            break;
        }
    }
    if (_room && _room->participants) {
        for (const auto &person : *_room->participants) {
            const auto name = nameOf(person.userId);
            if (!name.isEmpty())
                return name;
        }
    }
    return std::nullopt;
}

QString GroupRoomMeeting::title() const
{
    return partnerName().value_or(u"Video Chat"_s);
}

bool GroupRoomMeeting::isConnected() const
{
    // Before the meeting exists, or once it is deleted, the pointer is null and the answer is
    // false. The three getters below work the same way.
    return _meeting && _meeting->isConnected();
}

bool GroupRoomMeeting::isReconnecting() const
{
    return _meeting && _meeting->isReconnecting();
}

bool GroupRoomMeeting::isVideoOn() const
{
    return _meeting && _meeting->isVideoEnabled();
}

bool GroupRoomMeeting::isMicOn() const
{
    return _meeting && _meeting->isAudioEnabled();
}

QString GroupRoomMeeting::quality() const
{
    // No meeting and a disconnected meeting give the same text, so the page need not tell them
    // apart.
    if (!_meeting)
        return u"disconnected"_s;
    switch (_meeting->connectionQuality()) {
    case ChimeService::ConnectionQuality::excellent:
        return u"excellent"_s;
    case ChimeService::ConnectionQuality::fair:
        return u"fair"_s;
    case ChimeService::ConnectionQuality::poor:
        return u"poor"_s;
    case ChimeService::ConnectionQuality::disconnected:
        break;
    }
    return u"disconnected"_s;
}

} // namespace tovana

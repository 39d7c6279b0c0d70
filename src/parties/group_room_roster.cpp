/*
 * Joins two sources into the list of people shown: the meeting's participants, which carry the
 * ids, and the room details from the API, which carry the names. follow() attaches to the meeting
 * and does the first read; after that a change in the meeting can start another read for a user id
 * without a name. Both reads are coroutines that can outlive this object, so they check a QPointer
 * after the await before touching members. Cells, count, title and partner name are worked out on
 * request from what is cached.
 */
#include "group_room_roster.h"

#include "call/chime_service.h"
#include "call/video_chat_api.h"
#include "platform/detach.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGroupRoomRoster, "tovana.parties.grouproom")

using namespace Qt::StringLiterals;

namespace tovana {

GroupRoomRoster::GroupRoomRoster(MeetingPlatform &platform, VideoChatApi &api, QString roomId, QString token,
                                 QObject *parent)
    : QObject(parent)
    , _platform(platform)
    , _api(api)
    , _roomId(std::move(roomId))
    , _token(std::move(token))
{
}

QCoro::Task<> GroupRoomRoster::follow(ChimeService *meeting)
{
    // While a meeting is held a second call does nothing, so changed is not connected twice.
    if (_meeting || !meeting)
        co_return;
    QPointer<GroupRoomRoster> self(this);
    _meeting = meeting;
    connect(meeting, &ChimeService::changed, this, &GroupRoomRoster::_onMeetingChanged);
    _readingDetails = true;
    auto reading = _api.getRoomDetails(_roomId, _token);
    const auto room = co_await std::move(reading);
    if (!self)
        co_return;
    _readingDetails = false;
    _room = room;
    if (room)
        _learnNames(*room);
    // Set even when the read gave no room, so a failed read ends the wait as well; missing names
    // can then be asked for from _onMeetingChanged().
    _hasDetails = true;
    Q_EMIT changed();
}

void GroupRoomRoster::_learnNames(const VideoRoom &room)
{
    if (!room.participants)
        return;
    for (const auto &person : *room.participants) {
        // A blank username, or one that only repeats the user id, is not stored, so nameOf() gives
        // an empty string and not an id. " Ana " is kept as "Ana".
        if (person.username && !person.username->trimmed().isEmpty() && *person.username != person.userId)
            _names.insert(person.userId, person.username->trimmed());
    }
}

void GroupRoomRoster::_onMeetingChanged()
{
    // Someone the details did not name yet: read them once more.
    if (_hasDetails && !_readingDetails && _meeting) {
        const auto local = _platform.localAttendeeId();
        for (const auto &p : _meeting->participants()) {
            if (p.chimeAttendeeId == local || _names.contains(p.userId) || _askedAbout.contains(p.userId))
                continue;
            // Noted before the read starts, so an id that is still unnamed afterwards does not
            // cause a read on each later change.
            _askedAbout.insert(p.userId);
            detach(_readDetails(), lcGroupRoomRoster());
            // One read covers the whole room, so one change starts at most one.
            break;
        }
    }
    Q_EMIT changed();
}

QCoro::Task<> GroupRoomRoster::_readDetails()
{
    QPointer<GroupRoomRoster> self(this);
    _readingDetails = true;
    auto reading = _api.getRoomDetails(_roomId, _token);
    const auto room = co_await std::move(reading);
    if (!self)
        co_return;
    _readingDetails = false;
    // A failed repeat read keeps the earlier room and names.
    if (room) {
        _room = room;
        _learnNames(*room);
    }
    Q_EMIT changed();
}

QVariantList GroupRoomRoster::cells() const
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

int GroupRoomRoster::remoteCount() const
{
    return int(cells().size());
}

std::optional<QString> GroupRoomRoster::partnerName() const
{
    QString ownUserId;
    if (_meeting) {
        const auto local = _platform.localAttendeeId();
        for (const auto &p : _meeting->participants()) {
            if (p.chimeAttendeeId == local) {
                ownUserId = p.userId;
                continue;
            }
            const auto name = nameOf(p.userId);
            if (!name.isEmpty())
                return name;
            // Only the first remote person counts: without a name for them the search moves on to
            // the details, not to the next attendee.
            break;
        }
    }
    // The details list everyone allowed in, the person too (first, when
    // they made the group).
    if (_room && _room->participants) {
        for (const auto &person : *_room->participants) {
            if (!ownUserId.isEmpty() && person.userId == ownUserId)
                continue;
            const auto name = nameOf(person.userId);
            if (!name.isEmpty())
                return name;
        }
    }
    return std::nullopt;
}

QString GroupRoomRoster::title() const
{
    // The room is a group's: it goes by its own name, not by one of its people.
    if (_room && _room->roomName && !_room->roomName->trimmed().isEmpty())
        return _room->roomName->trimmed();
    return u"Video Chat"_s;
}

} // namespace tovana

/*
 * Plays a meeting from preset answers: each platform call is logged in calls first, then the
 * script fields decide whether it succeeds, fails or throws. Attendee changes build a new list and
 * publish it whole through the base class, so toggles, drops and pushes from a test take the same
 * route to listeners. Delays run on the shared Clock, and state is checked again after them.
 */
#include "scripted_meeting_platform.h"

#include "clock.h"

#include <QPointer>

namespace tovana {

QCoro::Task<> ScriptedMeetingPlatform::configure(MeetingConfiguration configuration)
{
    calls << QStringLiteral("configure");
    configurations << configuration;
    setLocalAttendeeId(configuration.attendeeId);
    // Configuring again with an id that is already listed keeps that entry, with its entry time
    // and its mute and video state.
    if (!attendee(configuration.attendeeId)) {
        MeetingAttendee local;
        local.attendeeId = configuration.attendeeId;
        local.externalUserId = configuration.externalUserId;
        local.entryTimeMs = Clock::instance().nowMs();
        auto list = attendees();
        list.append(local);
        publishAttendees(list);
    }
    co_return;
}

QCoro::Task<bool> ScriptedMeetingPlatform::join()
{
    calls << QStringLiteral("join");
    if (joinDelayMs > 0) {
        // The platform may be destroyed during the sleep, so no member is touched until this
        // pointer has been checked.
        QPointer<ScriptedMeetingPlatform> self(this);
        co_await Clock::instance().sleep(joinDelayMs);
        if (!self)
            co_return false;
    }
    const auto outcome = joinOutcomes.isEmpty() ? JoinOutcome::Joined : joinOutcomes.dequeue();
    // The throw comes before _active is assigned, so an Error outcome leaves the previous state,
    // while NotJoined clears it.
    if (outcome == JoinOutcome::Error)
        throw MeetingPlatformError("native join failed");
    _active = outcome == JoinOutcome::Joined;
    co_return _active;
}

void ScriptedMeetingPlatform::loseConnection()
{
    calls << QStringLiteral("connectionLost");
    _active = false;
    Q_EMIT connectionLost();
}

void ScriptedMeetingPlatform::dropAttendee(const QString &attendeeId)
{
    // Signalled before the removal, so listeners can still look the attendee up in the list.
    Q_EMIT attendeeDropped(attendeeId);
    removeAttendee(attendeeId);
}

QCoro::Task<> ScriptedMeetingPlatform::stop()
{
    calls << QStringLiteral("stop");
    _active = false;
    resetMeetingState();
    co_return;
}

QCoro::Task<bool> ScriptedMeetingPlatform::startReceiveOnlyPreview(MeetingConfiguration configuration, QVideoSink *sink)
{
    calls << QStringLiteral("startReceiveOnlyPreview");
    configurations << configuration;
    if (!sink)
        co_return false;
    // Set before the wait so that stopReceiveOnlyPreview() can clear it meanwhile; the check after
    // the sleep then makes the start return false.
    _previewing = true;
    if (previewDelayMs > 0) {
        QPointer<ScriptedMeetingPlatform> self(this);
        co_await Clock::instance().sleep(previewDelayMs);
        if (!self)
            co_return false;
    }
    if (!_previewing || !previewShows) {
        _previewing = false;
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ScriptedMeetingPlatform::stopReceiveOnlyPreview()
{
    calls << QStringLiteral("stopReceiveOnlyPreview");
    _previewing = false;
    co_return;
}

QCoro::Task<> ScriptedMeetingPlatform::toggleLocalVideo()
{
    calls << QStringLiteral("toggleLocalVideo");
    // With a count of 2, two calls throw and leave the attendee as it was; the third goes through.
    if (failingVideoToggles > 0) {
        --failingVideoToggles;
        throw MeetingPlatformError("camera toggle failed");
    }
    auto local = attendee(localAttendeeId());
    if (!local || videoToggleIgnored)
        co_return;
    local->videoOn = !local->videoOn;
    // Each switch-on takes a fresh tile id: on, off, on gives tile 1, no tile, then tile 2. With
    // tileLingersOnVideoOff, tile 1 stays through the off step and is replaced by tile 2.
    if (local->videoOn && localTileOnVideo)
        local->tile = MeetingVideoTile{_nextTileId++, QSize(640, 480)};
    else if (!local->videoOn && !tileLingersOnVideoOff)
        local->tile.reset();
    putAttendee(*local);
}

QCoro::Task<> ScriptedMeetingPlatform::toggleMute()
{
    calls << QStringLiteral("toggleMute");
    if (failingMuteToggles > 0) {
        --failingMuteToggles;
        throw MeetingPlatformError("mute toggle failed");
    }
    auto local = attendee(localAttendeeId());
    if (!local)
        co_return;
    local->muted = !local->muted;
    putAttendee(*local);
}

QCoro::Task<bool> ScriptedMeetingPlatform::sendDataMessage(QString payload)
{
    calls << QStringLiteral("sendDataMessage");
    sentPayloads << payload;
    co_return sendResult;
}

void ScriptedMeetingPlatform::pushAttendees(QList<MeetingAttendee> list)
{
    publishAttendees(std::move(list));
}

void ScriptedMeetingPlatform::putAttendee(const MeetingAttendee &a)
{
    auto list = attendees();
    // A matching id is overwritten in place, so putting B into A, B, C keeps that order; an
    // unknown id goes to the end.
    for (auto &existing : list) {
        if (existing.attendeeId == a.attendeeId) {
            existing = a;
            publishAttendees(list);
            return;
        }
    }
    list.append(a);
    publishAttendees(list);
}

void ScriptedMeetingPlatform::removeAttendee(const QString &attendeeId)
{
    auto list = attendees();
    list.removeIf([&](const MeetingAttendee &a) { return a.attendeeId == attendeeId; });
    publishAttendees(list);
}

void ScriptedMeetingPlatform::pushMessage(const MeetingDataMessage &message)
{
    publishMessage(message);
}

} // namespace tovana

#pragma once

#include "meeting_platform.h"

#include <QQueue>
#include <QStringList>

namespace tovana {

// A meeting platform whose answers the test sets: queued join outcomes,
// failing toggles, attendee lists pushed from outside, and every payload and
// call captured.
class ScriptedMeetingPlatform final : public MeetingPlatform
{
    Q_OBJECT
public:
    enum class JoinOutcome { Joined, NotJoined, Error };

    using MeetingPlatform::MeetingPlatform;

    QCoro::Task<> configure(MeetingConfiguration configuration) override;
    QCoro::Task<bool> join() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> toggleLocalVideo() override;
    QCoro::Task<> toggleMute() override;
    QCoro::Task<bool> sendDataMessage(QString payload) override;
    [[nodiscard]] bool isMeetingActive() const override { return _active; }
    QCoro::Task<bool> startReceiveOnlyPreview(MeetingConfiguration configuration, QVideoSink *sink) override;
    QCoro::Task<> stopReceiveOnlyPreview() override;

    // Replaces the whole attendee list (the local attendee too, if listed).
    void pushAttendees(QList<MeetingAttendee> attendees);
    // Adds or replaces one attendee, keeping the list's order.
    void putAttendee(const MeetingAttendee &attendee);
    void removeAttendee(const QString &attendeeId);
    void pushMessage(const MeetingDataMessage &message);
    // The meeting's connection breaks under a joined meeting.
    void loseConnection();
    // Another attendee's connection broke: said, then they leave the list.
    void dropAttendee(const QString &attendeeId);

    // Join outcomes in order; an empty queue joins.
    QQueue<JoinOutcome> joinOutcomes;
    // How many coming toggles fail with an error.
    int failingVideoToggles = 0;
    int failingMuteToggles = 0;
    // A camera toggle that the platform swallows (the flag stays as it was).
    bool videoToggleIgnored = false;
    // Whether turning the camera on gives the local attendee a tile.
    bool localTileOnVideo = true;
    // The tile of a camera that went off lingers (its removal comes later).
    bool tileLingersOnVideoOff = false;
    // How long each join takes, in clock time.
    qint64 joinDelayMs = 0;
    bool sendResult = true;
    // Whether a preview shows video, and how long its start takes in clock
    // time; a stop during the start makes it fail.
    bool previewShows = true;
    qint64 previewDelayMs = 0;
    [[nodiscard]] bool isPreviewRunning() const { return _previewing; }

    QStringList calls;
    QList<MeetingConfiguration> configurations;
    QStringList sentPayloads;

private:
    bool _active = false;
    bool _previewing = false;
    int _nextTileId = 1;
};

} // namespace tovana

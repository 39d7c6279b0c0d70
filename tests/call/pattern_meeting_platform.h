#pragma once

#include "platform/meeting_platform.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVideoSink>

namespace tovana::test {

// A meeting of two for looking at the call view without a backend: the local
// attendee and a partner, each with a tile, and a moving test pattern in
// every attached sink at 640x360 and 30 frames a second. The toggles flip the
// local attendee's flags as a real platform would report them.
class PatternMeetingPlatform final : public MeetingPlatform
{
    Q_OBJECT
public:
    explicit PatternMeetingPlatform(QObject *parent = nullptr);

    QCoro::Task<> configure(MeetingConfiguration configuration) override;
    QCoro::Task<bool> join() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> toggleLocalVideo() override;
    QCoro::Task<> toggleMute() override;
    QCoro::Task<bool> sendDataMessage(QString payload) override;
    [[nodiscard]] bool isMeetingActive() const override { return true; }
    bool attachVideoSink(int tileId, bool localCamera, QVideoSink *sink) override;

    Q_INVOKABLE void setPartnerVideo(bool on);
    // The toggles for a view's buttons.
    Q_INVOKABLE void flipMute();
    Q_INVOKABLE void flipVideo();
    [[nodiscard]] int framesSent() const { return _framesSent; }
    // The tile ids that have a live sink attached.
    [[nodiscard]] QList<int> attachedTiles() const;
    // The sink the given tile's frames go to now.
    [[nodiscard]] QVideoSink *sinkOf(int tileId) const { return _sinks.value(tileId).data(); }

private:
    void _publish();
    void _tick();

    MeetingAttendee _local;
    MeetingAttendee _partner;
    QHash<int, QPointer<QVideoSink>> _sinks;
    QHash<int, QImage> _patterns;
    QTimer _timer;
    int _frame = 0;
    int _framesSent = 0;
    int _nextTile = 3;
};

} // namespace tovana::test

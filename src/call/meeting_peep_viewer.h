#pragma once

#include "platform/meeting_platform.h"
#include "waiting_pair_match.h"

#include <QObject>
#include <QPointer>
#include <QVideoSink>

namespace tovana {

// The partner's live video on the waiting screen: the meeting platform's
// receive-only preview into the sink the page's video output gives.
class MeetingPeepViewer final : public QObject, public PeepViewer
{
    Q_OBJECT
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    explicit MeetingPeepViewer(MeetingPlatform &platform, QObject *parent = nullptr);
    ~MeetingPeepViewer() override;

    [[nodiscard]] QVideoSink *videoSink() const { return _sink; }
    void setVideoSink(QVideoSink *sink);
    // True from a successful start until the stop.
    [[nodiscard]] bool isActive() const { return _active; }

    // False without a sink, with credentials that name no meeting, or when
    // the platform showed no video in time.
    QCoro::Task<bool> start(QJsonObject chimeCredentials) override;
    QCoro::Task<> stop() override;

Q_SIGNALS:
    void videoSinkChanged();
    void activeChanged();

private:
    void _setActive(bool active);

    MeetingPlatform &_platform;
    QPointer<QVideoSink> _sink;
    bool _active = false;
    bool _running = false;
};

} // namespace tovana

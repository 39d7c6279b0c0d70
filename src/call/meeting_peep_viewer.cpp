/*
 * Shows a meeting's video in the page's sink without joining the call in full. Start turns the
 * credentials into a meeting configuration and awaits the platform's preview; stop ends it. Two
 * flags carry the state: _running covers the time from the start request on, while _active is set
 * only once video is shown. Since stop can run while start is suspended, start checks both the
 * object and _running when it resumes.
 */
#include "meeting_peep_viewer.h"

#include "chime_credentials.h"
#include "foundation/network_failure.h"

#include <QLoggingCategory>

namespace tovana {

Q_LOGGING_CATEGORY(lcPeepViewer, "tovana.call.peep")

MeetingPeepViewer::MeetingPeepViewer(MeetingPlatform &platform, QObject *parent)
    : QObject(parent)
    , _platform(platform)
{
}

MeetingPeepViewer::~MeetingPeepViewer()
{
    // The platform outlives the screen: a preview left running would keep
    // the meeting open.
    if (_running)
        _platform.stopReceiveOnlyPreview();
}

void MeetingPeepViewer::setVideoSink(QVideoSink *sink)
{
    // Only start reads the sink, so it must be set before then.
    if (_sink == sink)
        return;
    _sink = sink;
    Q_EMIT videoSinkChanged();
}

QCoro::Task<bool> MeetingPeepViewer::start(QJsonObject chimeCredentials)
{
    if (!_sink || _running)
        co_return false;
    MeetingConfiguration c;
    // Parsing comes before _running is set, so bad credentials leave the viewer idle and ready for
    // another start.
    try {
        const auto credentials = ChimeCredentials::fromJson(chimeCredentials);
        c.meetingId = credentials.meeting.meetingId;
        c.externalMeetingId = credentials.meeting.externalMeetingId.value_or(QString());
        c.mediaRegion = credentials.meeting.mediaRegion;
        c.audioHostUrl = credentials.meeting.mediaPlacement.audioHostUrl;
        c.audioFallbackUrl = credentials.meeting.mediaPlacement.audioFallbackUrl;
        c.signalingUrl = credentials.meeting.mediaPlacement.signalingUrl;
        c.turnControlUrl = credentials.meeting.mediaPlacement.turnControlUrl;
        c.attendeeId = credentials.attendee.attendeeId;
        c.externalUserId = credentials.externalUserIdOrDefault();
        c.joinToken = credentials.attendee.joinToken;
    } catch (const FormatException &) {
        qCWarning(lcPeepViewer) << "MeetingPeepViewer: the peep credentials are not a meeting's";
        co_return false;
    }
    // The viewer may be destroyed during the await; no member may be touched until this pointer is
    // checked.
    QPointer<MeetingPeepViewer> self(this);
    // Set before the await, so that a second start is refused and a stop or the destructor ends a
    // preview still starting.
    _running = true;
    auto preview = _platform.startReceiveOnlyPreview(c, _sink);
    const bool shown = co_await preview;
    if (!self)
        co_return false;
    if (!shown) {
        _running = false;
        co_return false;
    }
    if (!_running) {
        // Stopped while starting: the stop already left the meeting.
        co_return false;
    }
    _setActive(true);
    co_return true;
}

QCoro::Task<> MeetingPeepViewer::stop()
{
    if (!_running)
        co_return;
    // Cleared before the await: a repeated stop returns at once, and a pending start sees that it
    // was stopped.
    _running = false;
    _setActive(false);
    auto leaving = _platform.stopReceiveOnlyPreview();
    co_await leaving;
}

void MeetingPeepViewer::_setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    Q_EMIT activeChanged();
}

} // namespace tovana

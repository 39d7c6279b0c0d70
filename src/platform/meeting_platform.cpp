/*
 * Keeps the shared state of one meeting and passes it on to subscribers, and supplies an inert
 * backend that joins nothing. A backend calls publishAttendees or publishMessage, which store the
 * value and then emit a signal; the subscription objects relay that signal as delivered. Each
 * subscription also queues one replay of the stored value, so a late subscriber catches up once
 * control returns to the event loop.
 */
#include "meeting_platform.h"

#include "service_parts.h"

#include <QPointer>

#include <memory>

namespace tovana {

MeetingAttendeeSubscription::MeetingAttendeeSubscription(MeetingPlatform *platform, QObject *parent)
    : QObject(parent)
{
    connect(platform, &MeetingPlatform::attendeesChanged, this, &MeetingAttendeeSubscription::delivered);
    // The subscriber connects after this returns, so the latest list goes
    // out on the next turn of the event loop.
    QPointer<MeetingPlatform> source(platform);
    QMetaObject::invokeMethod(
        this,
        [this, source] {
            // The list is read when the queued call runs, so it includes changes made since the
            // subscription. The QPointer is null if the platform was destroyed in between.
            if (source)
                Q_EMIT delivered(source->attendees());
        },
        Qt::QueuedConnection);
}

MeetingMessageSubscription::MeetingMessageSubscription(MeetingPlatform *platform, QObject *parent)
    : QObject(parent)
{
    // The message that came before the subscription goes out on the next
    // turn of the event loop, unless a newer one has been delivered by then:
    // that one is the latest, and it must not arrive twice.
    auto deliveredOne = std::make_shared<bool>(false);
    connect(platform, &MeetingPlatform::messageReceived, this, [this, deliveredOne](const MeetingDataMessage &message) {
        *deliveredOne = true;
        Q_EMIT delivered(message);
    });
    QPointer<MeetingPlatform> source(platform);
    QMetaObject::invokeMethod(
        this,
        [this, source, deliveredOne] {
            // The message is looked up only now, so one cleared by resetMeetingState in the
            // meantime is not replayed.
            if (!*deliveredOne && source && source->latestMessage())
                Q_EMIT delivered(*source->latestMessage());
        },
        Qt::QueuedConnection);
}

MeetingPlatform::~MeetingPlatform() = default;

MeetingPlatform &MeetingPlatform::instance()
{
    return ServiceParts::current().get<MeetingPlatform>([] { return std::make_shared<InertMeetingPlatform>(); });
}

void MeetingPlatform::setInstance(std::shared_ptr<MeetingPlatform> platform)
{
    ServiceParts::current().set<MeetingPlatform>(std::move(platform));
}

bool MeetingPlatform::localVideoState() const
{
    const auto local = attendee(_localAttendeeId);
    return local ? local->videoOn : false;
}

bool MeetingPlatform::localMuteState() const
{
    const auto local = attendee(_localAttendeeId);
    // Without a local attendee the answer is muted, so nobody takes the microphone to be live.
    return local ? local->muted : true;
}

std::optional<MeetingAttendee> MeetingPlatform::attendee(const QString &attendeeId) const
{
    // The local id is empty before a meeting and after a reset; such a lookup finds nobody.
    if (attendeeId.isEmpty())
        return std::nullopt;
    for (const auto &a : _attendees) {
        if (a.attendeeId == attendeeId)
            return a;
    }
    return std::nullopt;
}

bool MeetingPlatform::attachVideoSink(int tileId, bool localCamera, QVideoSink *sink)
{
    Q_UNUSED(tileId);
    Q_UNUSED(localCamera);
    Q_UNUSED(sink);
    return false;
}

QCoro::Task<bool> MeetingPlatform::startReceiveOnlyPreview(MeetingConfiguration configuration, QVideoSink *sink)
{
    Q_UNUSED(configuration);
    Q_UNUSED(sink);
    co_return false;
}

QCoro::Task<> MeetingPlatform::stopReceiveOnlyPreview()
{
    co_return;
}

MeetingAttendeeSubscription *MeetingPlatform::subscribeAttendees(QObject *parent)
{
    return new MeetingAttendeeSubscription(this, parent);
}

MeetingMessageSubscription *MeetingPlatform::subscribeMessages(QObject *parent)
{
    return new MeetingMessageSubscription(this, parent);
}

// The list is stored before the signal goes out, so a slot that calls attendees() already sees the
// new one.
void MeetingPlatform::publishAttendees(QList<MeetingAttendee> attendees)
{
    _attendees = std::move(attendees);
    Q_EMIT attendeesChanged(_attendees);
}

void MeetingPlatform::publishMessage(MeetingDataMessage message)
{
    _latestMessage = message;
    Q_EMIT messageReceived(message);
}

// The message and the local id are cleared first, so slots run by the final attendeesChanged find
// no local attendee. A list that is already empty sends no signal.
void MeetingPlatform::resetMeetingState()
{
    _latestMessage.reset();
    _localAttendeeId.clear();
    if (!_attendees.isEmpty())
        publishAttendees({});
}

QCoro::Task<> InertMeetingPlatform::configure(MeetingConfiguration configuration)
{
    Q_UNUSED(configuration);
    co_return;
}

QCoro::Task<bool> InertMeetingPlatform::join()
{
    co_return false;
}

QCoro::Task<> InertMeetingPlatform::stop()
{
    co_return;
}

QCoro::Task<> InertMeetingPlatform::toggleLocalVideo()
{
    throw MeetingPlatformError("no meeting platform on this machine");
    // Never reached, but its presence makes the function a coroutine, so the error travels in the
    // task to whoever awaits it instead of leaving the call directly.
    co_return;
}

QCoro::Task<> InertMeetingPlatform::toggleMute()
{
    throw MeetingPlatformError("no meeting platform on this machine");
    co_return;
}

QCoro::Task<bool> InertMeetingPlatform::sendDataMessage(QString payload)
{
    Q_UNUSED(payload);
    co_return false;
}

} // namespace tovana

#include "desktop_incoming_call_source.h"

#include "call_service.h"

#include "messages/chime_messaging_service.h"
#include "platform/clock.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIncomingCallPanel, "tovana.directcall.incoming")

using namespace Qt::StringLiterals;

namespace tovana {

DesktopIncomingCallSource::DesktopIncomingCallSource(Clock &clock, QObject *parent)
    : IncomingCallSource(parent)
    , _ringTimer(clock.createTimer(this))
{
    _ringTimer->setSingleShot(true);
    connect(_ringTimer, &ClockTimer::timeout, this, [this] { _finish(kTimeout); });
}

void DesktopIncomingCallSource::present(const QVariantMap &body)
{
    const auto id = body.value(u"id"_s).toString();
    if (id.isEmpty())
        return;
    if (ringing()) {
        if (id == callId())
            return;
        // One call rings at a time: a second one is missed, and said so,
        // rather than taken for the person's decline.
        qCInfo(lcIncomingCallPanel).noquote() << u"Busy: missed call "_s + id;
        report(kMissed, body);
        return;
    }
    // Noted before the panel reads who calls.
    note(body);
    _callId = id;
    _ringTimer->start(CallService::kRingTimeoutMs);
    qCInfo(lcIncomingCallPanel).noquote() << u"Ringing: call "_s + id;
    Q_EMIT changed();
    report(kIncoming, body);
}

void DesktopIncomingCallSource::end(const QString &callId)
{
    if (ringing() && callId == this->callId())
        _finish(kEnded);
}

void DesktopIncomingCallSource::accept()
{
    if (ringing())
        _finish(kAccept);
}

void DesktopIncomingCallSource::decline()
{
    if (ringing())
        _finish(kDecline);
}

void DesktopIncomingCallSource::_finish(const QString &kind)
{
    _ringTimer->stop();
    const auto id = std::exchange(_callId, {});
    qCInfo(lcIncomingCallPanel).noquote() << u"%1: call %2"_s.arg(kind, id);
    Q_EMIT changed();
    report(kind, bodyOf(id));
}

QString DesktopIncomingCallSource::callerName() const
{
    return ringing() ? caller(_callId).name : QString();
}

QString DesktopIncomingCallSource::callerAvatar() const
{
    return ringing() ? caller(_callId).avatar : QString();
}

bool DesktopIncomingCallSource::isAudio() const
{
    return ringing() && caller(_callId).callType == u"audio"_s;
}

void feedIncomingCalls(ChimeMessagingService &socket, DesktopIncomingCallSource &panel)
{
    QObject::connect(&socket, &ChimeMessagingService::callEventReceived, &panel,
                     [panel = &panel](const QString &kind, const QVariantMap &call) {
                         const auto callId = call.value(u"call_id"_s).toString();
                         if (kind == u"incoming"_s) {
                             panel->present(IncomingCallSource::body(callId, call.value(u"caller_name"_s).toString(),
                                                                     call.value(u"caller_avatar"_s).toString(),
                                                                     call.value(u"call_type"_s).toString()));
                         } else {
                             panel->end(callId);
                         }
                     });
}

} // namespace tovana

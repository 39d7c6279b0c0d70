/*
 * Holds the details of a call being placed for the ring screen's bindings and ends that call on
 * request. The setters ignore an equal value, and the three call fields share one signal, so the
 * derived label and initials refresh with them.
 */
#include "outgoing_call_controller.h"

#include "call_service.h"

#include "foundation/app_services.h"

using namespace Qt::StringLiterals;

namespace tovana {

OutgoingCallController::OutgoingCallController(QObject *parent)
    : QObject(parent)
{
}

void OutgoingCallController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void OutgoingCallController::setCallId(const QString &callId)
{
    if (_callId == callId)
        return;
    _callId = callId;
    Q_EMIT callChanged();
}

void OutgoingCallController::setCalleeName(const QString &name)
{
    if (_calleeName == name)
        return;
    _calleeName = name;
    Q_EMIT callChanged();
}

void OutgoingCallController::setIsAudio(bool audio)
{
    if (_isAudio == audio)
        return;
    _isAudio = audio;
    Q_EMIT callChanged();
}

QString OutgoingCallController::callLabel() const
{
    return _isAudio ? u"Audio Calling..."_s : u"Video Calling..."_s;
}

void OutgoingCallController::end()
{
    if (_ended)
        return;
    // Set before the signal and the service call, so a press that arrives from inside either one
    // returns at the guard above.
    _ended = true;
    Q_EMIT endedChanged();
    // With the services unset or already destroyed, the screen still counts as ended but no call
    // is ended.
    if (_services && _services->callService())
        _services->callService()->endCall(_callId);
}

QString OutgoingCallController::initialsOf(const QString &name)
{
    // "Ann  Lee" with two spaces splits into Ann, an empty part and Lee, so the result is just
    // "A".
    const auto parts = name.split(u' ');
    QString initials;
    for (qsizetype i = 0; i < std::min<qsizetype>(parts.size(), 2); ++i) {
        if (!parts.at(i).isEmpty())
            initials += parts.at(i).at(0).toUpper();
    }
    return initials;
}

} // namespace tovana

/*
 * Presents the desktop call source to QML. The getters read through to the source instead of
 * keeping copies, and its change signal is passed on as this object's single one, so all bindings
 * are read again together.
 */
#include "incoming_call_panel_state.h"

#include "directcall/desktop_incoming_call_source.h"
#include "foundation/app_services.h"
#include "foundation/profile_image_service.h"

using namespace Qt::StringLiterals;

namespace tovana {

IncomingCallPanelState::IncomingCallPanelState(QObject *parent)
    : QObject(parent)
{
}

void IncomingCallPanelState::setServices(AppServices *services)
{
    if (_services == services)
        return;
    // Without this, a replaced source that is still alive would go on triggering updates here.
    if (_source)
        disconnect(_source, nullptr, this, nullptr);
    _services = services;
    // Only the desktop's source has a panel; another shows nothing here.
    _source = services ? qobject_cast<DesktopIncomingCallSource *>(services->incomingCallSource()) : nullptr;
    if (_source)
        connect(_source, &DesktopIncomingCallSource::changed, this, &IncomingCallPanelState::changed);
    // Sent even when there is no source now, so the panel drops what the previous one showed.
    Q_EMIT changed();
}

bool IncomingCallPanelState::ringing() const
{
    return _source && _source->ringing();
}

QString IncomingCallPanelState::callerName() const
{
    return _source ? _source->callerName() : QString();
}

QString IncomingCallPanelState::callerAvatar() const
{
    // The caller chose it: the panel fetches only the backend's own pictures.
    return _source ? ProfileImageService::peerPicture(_source->callerAvatar()) : QString();
}

QString IncomingCallPanelState::initial() const
{
    // " anna" gives "A"; a missing or blank name gives "?".
    const auto name = callerName().trimmed();
    return name.isEmpty() ? u"?"_s : QString(name.at(0).toUpper());
}

QString IncomingCallPanelState::title() const
{
    // Without a source this reads as a video call, so ringing decides whether to show it.
    return _source && _source->isAudio() ? u"Incoming audio call"_s : u"Incoming video call"_s;
}

void IncomingCallPanelState::accept()
{
    if (_source)
        _source->accept();
}

void IncomingCallPanelState::decline()
{
    if (_source)
        _source->decline();
}

} // namespace tovana

#pragma once

#include "platform/incoming_call_source.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tovana {

class ChimeMessagingService;
class Clock;
class ClockTimer;

// The desktop's: an in-app panel over the root window shows the ringing call
// (the caller's name and picture, Accept, Decline). The app feeds it with
// the backend's call events; it rings one call at a time, reports a second
// one that comes while the first rings as "missed", and stops ringing after
// CallService::kRingTimeoutMs with a "timeout" event of its own. It keeps
// only which call rings: who calls and how is what its events said of that
// call (IncomingCallSource::caller), as the call service reads it too.
class DesktopIncomingCallSource final : public IncomingCallSource
{
    Q_OBJECT
    Q_PROPERTY(bool ringing READ ringing NOTIFY changed)
    Q_PROPERTY(QString callerName READ callerName NOTIFY changed)
    Q_PROPERTY(QString callerAvatar READ callerAvatar NOTIFY changed)
    Q_PROPERTY(bool isAudio READ isAudio NOTIFY changed)
public:
    explicit DesktopIncomingCallSource(Clock &clock, QObject *parent = nullptr);

    // The backend rings this person: shows the panel with the body's caller.
    void present(const QVariantMap &body);
    // The backend ended that call before an answer (the caller hung up, it
    // timed out there, or another device took it): the panel closes.
    void end(const QString &callId);

    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();

    [[nodiscard]] bool ringing() const { return !_callId.isEmpty(); }
    [[nodiscard]] QString callId() const { return _callId; }
    [[nodiscard]] QString callerName() const;
    [[nodiscard]] QString callerAvatar() const;
    [[nodiscard]] bool isAudio() const;

Q_SIGNALS:
    void changed();

private:
    // Closes the panel and reports how.
    void _finish(const QString &kind);

    ClockTimer *_ringTimer = nullptr;
    QString _callId;
};

// Feeds the panel with the backend's call events from the messaging socket:
// an "incoming" rings, any other kind ends that call.
void feedIncomingCalls(ChimeMessagingService &socket, DesktopIncomingCallSource &panel);

} // namespace tovana

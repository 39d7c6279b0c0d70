#pragma once

#include "platform/call_media_engine.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace tovana::standin {

class MeetingRelay;
class ScriptedMeetingPeer;

// Live media for a scripted attendee: the same engine the app uses, with a
// test pattern showing the partner's name and a test tone, so the running
// app sees and hears someone. It follows the relay's roster as a client
// would: the later arrival offers, and a leaver's connection closes.
class ScriptedPeerMedia : public QObject
{
    Q_OBJECT
public:
    ScriptedPeerMedia(MeetingRelay *relay, ScriptedMeetingPeer *peer, const QString &displayName,
                      std::unique_ptr<CallMediaEngine> engine);
    ~ScriptedPeerMedia() override;

private:
    void _sync();

    QPointer<MeetingRelay> _relay;
    QPointer<ScriptedMeetingPeer> _peer;
    std::unique_ptr<CallMediaEngine> _engine;
    QStringList _remote;
};

} // namespace tovana::standin

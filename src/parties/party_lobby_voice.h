#pragma once

#include "call/chime_service.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

namespace tovana {

class Clock;
class Connectivity;
class MeetingPlatform;
class VideoChatApi;

// The lobby's live voice: its own meeting service in the lobby room, voice
// only, entered with the microphone off until the person turns it on. Left
// in the background when the lobby goes, so the match's call finds the
// process's one meeting free.
class PartyLobbyVoice : public QObject
{
    Q_OBJECT
public:
    PartyLobbyVoice(MeetingPlatform &platform, Connectivity &connectivity, Clock &clock, VideoChatApi &api,
                    QObject *parent = nullptr);
    ~PartyLobbyVoice() override;

    // A failure at any step leaves the lobby without voice (the video client
    // showed its toast where it had one).
    QCoro::Task<> join(QString roomId, QString token, QString displayName);
    QCoro::Task<> toggleMicrophone();
    // The leader muted the person: the microphone goes off if it is on.
    QCoro::Task<> silence();
    void leave();

    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] bool isMicMuted() const;
    [[nodiscard]] const QSet<QString> &liveMicUserIds() const { return _liveMicUserIds; }
    [[nodiscard]] ChimeService *meeting() const { return _meeting; }

Q_SIGNALS:
    void changed();

private:
    void _onMeetingChanged();

    MeetingPlatform &_platform;
    Connectivity &_connectivity;
    Clock &_clock;
    VideoChatApi &_api;
    QPointer<ChimeService> _meeting;
    bool _joined = false;
    bool _left = false;
    QSet<QString> _liveMicUserIds;
};

} // namespace tovana

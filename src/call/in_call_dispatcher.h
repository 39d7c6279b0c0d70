#pragma once

#include "in_call_message.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <QtQml/qqmlregistration.h>

namespace tovana {

class CallRoster;
class VideoRoomController;

// The call screen's one listener for in-call data messages: routes each
// message by its type to one signal that the feature owning it hears. The
// sender always comes from the meeting, never from the payload.
//
// One sender gate: with a matched person, the deck, photo and extension
// messages and the end of the call are taken only from that person; without
// one (group rooms) only from a current participant. In a group room an end
// from one participant means that person left; the call ends for this side
// only once no one remains.
class InCallDispatcher : public QObject, public InCallMessageListener
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screen")

public:
    explicit InCallDispatcher(QObject *parent = nullptr);

    // The person this call was matched with; empty in calls without one.
    void setMatchedUserId(const QString &userId) { _matchedUserId = userId; }
    // Who is in the call (by the meeting's external user ids); the local
    // person's own id among them is never counted.
    void setRoster(CallRoster *roster);
    void setLocalUserId(const QString &userId) { _localUserId = userId; }
    // The call's controller: an end is ignored while it is still joining, and
    // its partner-left flag is set before the end is reported, so that the
    // partner's departure from the meeting that follows is not a second event.
    void setController(VideoRoomController *controller);
    // The screen has started ending its call: further ends are ignored.
    void setEndingCall(bool ending) { _isEndingCall = ending; }

    [[nodiscard]] QStringList remainingParticipantIds() const;

    void handleDataMessage(const QString &type, const QJsonObject &data, const QString &sender) override;

Q_SIGNALS:
    void chatReceived(const QJsonObject &data, const QString &sender);
    void typingReceived(const QJsonObject &data);
    // "isVisible" and "questionIndex" of the shared deck.
    void icebreakerReceived(const QJsonObject &data);
    // "extensionType" and "coverBoth".
    void extensionReceived(const QJsonObject &data);
    void photoRequestReceived(const QString &sender);
    // "approved".
    void photoResponseReceived(const QJsonObject &data, const QString &sender);
    void photoCountdownReceived(const QString &sender);
    // A group room's participant ended their side; others remain.
    void participantLeft(const QString &sender);
    // The partner (or the last remaining participant) ended the call: end
    // this side too, as completed.
    void callEndedByPartner(const QString &sender);

private:
    [[nodiscard]] bool _senderAllowed(const QString &type, const QString &sender) const;
    void _handleEndCallMessage(const QString &sender);

    QString _matchedUserId;
    QString _localUserId;
    QPointer<CallRoster> _roster;
    QSet<QString> _leftIds;
    QPointer<VideoRoomController> _controller;
    bool _isEndingCall = false;
};

} // namespace tovana

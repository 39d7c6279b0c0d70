/*
 * Sorts a call's data messages by type into signals and decides whose messages count.
 * handleDataMessage passes the deck, photo and extension types through _senderAllowed and gives
 * endCall to _handleEndCallMessage, which reports either one person's leaving or the end of the
 * call. The gate and the end handling share the matched id, the roster and the set of people who
 * left. With neither a matched id nor a roster set, the gate refuses everyone, so these are needed
 * before messages arrive.
 */
#include "in_call_dispatcher.h"

#include "call_roster.h"
#include "video_room_controller.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInCallDispatch, "tovana.call.dispatch")

namespace tovana {

void InCallDispatcher::setController(VideoRoomController *controller)
{
    _controller = controller;
}

InCallDispatcher::InCallDispatcher(QObject *parent)
    : QObject(parent)
{
}

void InCallDispatcher::setRoster(CallRoster *roster)
{
    _roster = roster;
}

// Worked out from the roster on each call, so it follows changes there. Without a roster it is
// empty, and then no sender passes the gate of a group room.
QStringList InCallDispatcher::remainingParticipantIds() const
{
    QStringList remaining;
    if (!_roster)
        return remaining;
    for (const auto &p : _roster->participants()) {
        if (p.userId != _localUserId && !_leftIds.contains(p.userId))
            remaining.append(p.userId);
    }
    return remaining;
}

bool InCallDispatcher::_senderAllowed(const QString &type, const QString &sender) const
{
    if (!_matchedUserId.isEmpty()) {
        if (sender == _matchedUserId)
            return true;
        if (type == u"endCall")
            qCInfo(lcInCallDispatch).noquote() << "📞 VideoRoomV2: Ignoring endCall from an unknown sender";
        else
            qCInfo(lcInCallDispatch).noquote()
                << "📨 VideoRoomV2: Ignoring " + loggableMessageType(type) + " from an unknown sender";
        return false;
    }
    if (!sender.isEmpty() && remainingParticipantIds().contains(sender))
        return true;
    if (type == u"endCall")
        qCInfo(lcInCallDispatch).noquote() << "📞 VideoRoomV2: Ignoring endCall from a non-participant";
    else
        qCInfo(lcInCallDispatch).noquote()
            << "📨 VideoRoomV2: Ignoring " + loggableMessageType(type) + " from a non-participant";
    return false;
}

void InCallDispatcher::handleDataMessage(const QString &type, const QJsonObject &data, const QString &sender)
{
    // Ids and peer-chosen types stay out of the log: a kind and a length only.
    qCDebug(lcInCallDispatch).noquote() << "📨 VideoRoomV2: Received " + loggableMessageType(type);
    if (type == u"chat") {
        Q_EMIT chatReceived(data, sender);
    } else if (type == u"icebreaker") {
        if (_senderAllowed(type, sender))
            Q_EMIT icebreakerReceived(data);
    } else if (type == u"typing") {
        Q_EMIT typingReceived(data);
    } else if (type == u"extension") {
        if (_senderAllowed(type, sender))
            Q_EMIT extensionReceived(data);
    } else if (type == u"photoRequest") {
        if (_senderAllowed(type, sender))
            Q_EMIT photoRequestReceived(sender);
    } else if (type == u"photoResponse") {
        if (_senderAllowed(type, sender))
            Q_EMIT photoResponseReceived(data, sender);
    } else if (type == u"photoCountdown") {
        if (_senderAllowed(type, sender))
            Q_EMIT photoCountdownReceived(sender);
    } else if (type == u"endCall") {
        _handleEndCallMessage(sender);
    } else {
        qCInfo(lcInCallDispatch).noquote() << "📨 VideoRoomV2: Unknown message type: " + loggableMessageType(type);
    }
}

void InCallDispatcher::_handleEndCallMessage(const QString &sender)
{
    if (_isEndingCall) {
        qCInfo(lcInCallDispatch).noquote() << "📞 VideoRoomV2: endCall - already ending call";
        return;
    }
    // This check stands before _leftIds is touched: an end ignored while joining does not mark its
    // sender as gone.
    if (_controller && _controller->isConnecting()) {
        qCInfo(lcInCallDispatch).noquote() << "📞 VideoRoomV2: endCall - still joining Chime";
        return;
    }
    if (!_senderAllowed(QStringLiteral("endCall"), sender))
        return;
    if (_matchedUserId.isEmpty()) {
        // Marking the sender first takes them out of remainingParticipantIds, so the check below
        // counts the others alone and a repeated end from the same person fails the gate. With A
        // and B besides the local person, A's end leaves B and returns here; B's end leaves nobody
        // and falls through to end the call.
        _leftIds.insert(sender);
        Q_EMIT participantLeft(sender);
        if (!remainingParticipantIds().isEmpty()) {
            qCInfo(lcInCallDispatch).noquote() << "📞 VideoRoomV2: A participant left the call; others remain";
            return;
        }
    }
    qCInfo(lcInCallDispatch).noquote()
        << "📞 VideoRoomV2: The partner sent end call notification - navigating to results";
    if (_controller)
        _controller->setPartnerHasLeft(true);
    // Set before the signal, so that an endCall arriving while its slots run stops at the first
    // check.
    _isEndingCall = true;
    Q_EMIT callEndedByPartner(sender);
}

} // namespace tovana

// The in-call data messages of the meeting service: the typed senders, the
// listener list and what a received message becomes.
#include "chime_service.h"

#include "platform/clock.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcChime)

QCoro::Task<bool> ChimeService::sendDataMessage(QString type, QJsonObject data)
{
    // The typed senders below all end here, so this one check refuses each of them outside a
    // joined meeting.
    if (!_isConnected) {
        qCDebug(lcChime) << "❌ ChimeService: Cannot send message - not connected";
        co_return false;
    }
    // Encoding and the platform's send share this block, so a standard exception from either
    // reaches the caller as false, the same result as a refused send.
    try {
        // The type and data are taken by value and live in the coroutine's frame, so they are
        // still valid when the send resumes and the outcome is logged.
        const InCallEnvelope envelope{type, data, _clock.nowMs()};
        const bool sent = co_await _platform.sendDataMessage(envelope.encode());
        qCDebug(lcChime) << "📤 ChimeService: Sent" << type << (sent ? "success" : "failed");
        co_return sent;
    } catch (const std::exception &e) {
        qCWarning(lcChime) << "❌ ChimeService: Sending" << type << "failed:" << e.what();
        co_return false;
    }
}

// Like the other typed senders this is a plain function handing on the task of sendDataMessage,
// not a coroutine of its own; the arguments are packed into the JSON object before it returns.
QCoro::Task<bool> ChimeService::sendChatMessage(QString text)
{
    return sendDataMessage(u"chat"_s, {{"text"_L1, text}});
}

QCoro::Task<bool> ChimeService::sendTypingIndicator(bool isTyping)
{
    return sendDataMessage(u"typing"_s, {{"isTyping"_L1, isTyping}});
}

QCoro::Task<bool> ChimeService::sendIcebreakerState(bool isVisible, int questionIndex)
{
    return sendDataMessage(u"icebreaker"_s, {{"isVisible"_L1, isVisible}, {"questionIndex"_L1, questionIndex}});
}

QCoro::Task<bool> ChimeService::sendPhotoRequest()
{
    qCDebug(lcChime) << "📸 ChimeService: Sending photo request";
    return sendDataMessage(u"photoRequest"_s, {});
}

QCoro::Task<bool> ChimeService::sendPhotoResponse(bool approved)
{
    qCDebug(lcChime) << "📸 ChimeService: Sending photo response, approved:" << approved;
    return sendDataMessage(u"photoResponse"_s, {{"approved"_L1, approved}});
}

QCoro::Task<bool> ChimeService::sendPhotoCountdown()
{
    qCDebug(lcChime) << "📸 ChimeService: Sending photo countdown";
    return sendDataMessage(u"photoCountdown"_s, {{"seconds"_L1, 3}});
}

QCoro::Task<bool> ChimeService::sendEndCallNotification()
{
    qCDebug(lcChime) << "📞 ChimeService: Sending end-call notification";
    // A double holds whole numbers exactly up to 2^53, about 9 × 10^15, so a present-day epoch
    // time in milliseconds, about 1.7 × 10^12, loses nothing.
    return sendDataMessage(u"endCall"_s, {{"timestamp"_L1, static_cast<double>(_clock.nowMs())}});
}

void ChimeService::addMessageListener(InCallMessageListener *listener)
{
    if (!listener)
        return;
    // Duplicates are kept: a listener added twice is called twice for each message and needs two
    // removals. The list holds plain pointers, so a listener has to be removed before it is
    // destroyed.
    _messageListeners.append(listener);
    qCDebug(lcChime) << "👂 ChimeService: Message listeners:" << _messageListeners.size();
}

void ChimeService::removeMessageListener(InCallMessageListener *listener)
{
    const auto index = _messageListeners.indexOf(listener);
    // A null or unknown listener gives -1 here, which makes a repeated removal harmless.
    if (index < 0)
        return;
    _messageListeners.removeAt(index);
    qCDebug(lcChime) << "👂 ChimeService: Message listeners:" << _messageListeners.size();
}

void ChimeService::_handleReceivedMessage(const MeetingDataMessage &message)
{
    // Compared by attendee id, not by the external user id that listeners receive. Without this,
    // an echoed message would reach the local listeners as if a peer had sent it.
    if (message.senderAttendeeId == _platform.localAttendeeId()) {
        qCDebug(lcChime) << "📨 ChimeService: Ignoring own message";
        return;
    }
    const auto envelope = InCallEnvelope::decode(message.payload);
    if (!envelope) {
        // Only a payload that is no envelope at all is shown as a chat line.
        qCDebug(lcChime) << "📨 ChimeService: Undecodable payload of" << message.payload.size()
                         << "characters - delivered as chat";
        // The raw payload is put under the same key that sendChatMessage uses, so listeners read
        // both kinds of chat line alike.
        _deliver(u"chat"_s, {{"text"_L1, message.payload}}, message.senderExternalUserId);
        return;
    }
    // The sender's id and a type the peer made up stay out of the log.
    qCDebug(lcChime).noquote() << "📨 ChimeService: Received" << loggableMessageType(envelope->type);
    _deliver(envelope->type, envelope->data, message.senderExternalUserId);
}

void ChimeService::_deliver(const QString &type, const QJsonObject &data, const QString &sender)
{
    if (_messageListeners.isEmpty()) {
        qCDebug(lcChime).noquote() << "📨 ChimeService: No listener for" << loggableMessageType(type) << "- dropped";
        return;
    }
    // A listener may remove itself or another one; those removed meanwhile
    // are skipped.
    const auto listeners = _messageListeners;
    // A handler may destroy this service, for instance by closing the call. The loop runs over a
    // local copy and checks this pointer before it touches a member again.
    QPointer<ChimeService> self(this);
    for (auto *listener : listeners) {
        if (!self)
            return;
        // Checked against the live list: with A, B and C registered, if A removes B, C is still
        // called and B is not. A listener added during the loop waits for the next message.
        if (!_messageListeners.contains(listener))
            continue;
        // Each call has its own guard, so one failing listener does not keep the message from
        // those after it.
        try {
            listener->handleDataMessage(type, data, sender);
        } catch (const std::exception &e) {
            qCWarning(lcChime).noquote() << "❌ ChimeService: A message listener failed on" << loggableMessageType(type)
                                         << ":" << e.what();
        } catch (...) {
            qCWarning(lcChime).noquote() << "❌ ChimeService: A message listener failed on" << loggableMessageType(type);
        }
    }
}

} // namespace tovana

/*
 * Turns a received meeting message into a call to the registered listeners. receive drops our own
 * messages, decodes the payload and passes type, data and the sender's external id to _deliver,
 * which walks the listeners. Listeners may change the list, or destroy the hub, while it is being
 * walked, and the loop is built around that.
 */
#include "in_call_message_hub.h"

#include "platform/meeting_platform.h"

#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tovana {

Q_DECLARE_LOGGING_CATEGORY(lcChime)

void InCallMessageHub::add(InCallMessageListener *listener)
{
    if (!listener)
        return;
    // The plain pointer is kept without ownership, so a listener must be removed before it is
    // destroyed. Duplicates are not filtered: one added twice hears a message twice, and needs two
    // calls of remove.
    _listeners.append(listener);
    qCDebug(lcChime) << "👂 ChimeService: Message listeners:" << _listeners.size();
}

void InCallMessageHub::remove(InCallMessageListener *listener)
{
    const auto index = _listeners.indexOf(listener);
    if (index < 0)
        return;
    _listeners.removeAt(index);
    qCDebug(lcChime) << "👂 ChimeService: Message listeners:" << _listeners.size();
}

void InCallMessageHub::receive(const MeetingDataMessage &message, const QString &localAttendeeId)
{
    if (message.senderAttendeeId == localAttendeeId) {
        qCDebug(lcChime) << "📨 ChimeService: Ignoring own message";
        return;
    }
    const auto envelope = InCallEnvelope::decode(message.payload);
    if (!envelope) {
        qCDebug(lcChime) << "📨 ChimeService: Undecodable payload of" << message.payload.size()
                         << "characters - delivered as chat";
        // The raw payload goes under the text key, so chat listeners get an object here too.
        _deliver(u"chat"_s, {{"text"_L1, message.payload}}, message.senderExternalUserId);
        return;
    }
    // The sender's id and a type the peer made up stay out of the log.
    qCDebug(lcChime).noquote() << "📨 ChimeService: Received" << loggableMessageType(envelope->type);
    _deliver(envelope->type, envelope->data, message.senderExternalUserId);
}

void InCallMessageHub::_deliver(const QString &type, const QJsonObject &data, const QString &sender)
{
    if (_listeners.isEmpty()) {
        qCDebug(lcChime).noquote() << "📨 ChimeService: No listener for" << loggableMessageType(type) << "- dropped";
        return;
    }
    // A listener may remove itself or another one, or end the meeting
    // service (and this hub with it).
    const auto listeners = _listeners;
    // Checked before _listeners is read in each round, since that member is gone once a listener
    // has destroyed the hub.
    QPointer<InCallMessageHub> self(this);
    for (auto *listener : listeners) {
        if (!self)
            return;
        // The loop runs over the copy and asks the live list: a listener removed by an earlier one
        // is skipped without its pointer being used, and one added meanwhile hears from the next
        // message on.
        if (!_listeners.contains(listener))
            continue;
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

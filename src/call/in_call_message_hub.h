#pragma once

#include "in_call_message.h"

#include <QList>
#include <QObject>

namespace tovana {

struct MeetingDataMessage;

// A meeting service's received data messages, handed to its listeners in
// the order they were added. Our own messages are dropped; only a payload
// that is no envelope at all becomes a chat line. A listener that throws is
// logged and the next one still gets the message; one removed meanwhile is
// skipped.
class InCallMessageHub : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void add(InCallMessageListener *listener);
    void remove(InCallMessageListener *listener);
    void clear() { _listeners.clear(); }
    [[nodiscard]] int count() const { return static_cast<int>(_listeners.size()); }

    void receive(const MeetingDataMessage &message, const QString &localAttendeeId);

private:
    void _deliver(const QString &type, const QJsonObject &data, const QString &sender);

    QList<InCallMessageListener *> _listeners;
};

} // namespace tovana

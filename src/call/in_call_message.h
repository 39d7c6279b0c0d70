#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana {

// The one envelope of every in-call data message: {type, data, timestamp},
// written in that key order as compact JSON. The sender is never part of it:
// a receiver learns it from the meeting.
struct InCallEnvelope
{
    QString type;
    QJsonObject data;
    qint64 timestamp = 0;

    [[nodiscard]] QString encode() const;

    // The decoded envelope, or nothing when the payload is not JSON, not an
    // object, has a type that is not a string or data that is not an object.
    // A missing type reads "unknown" and missing data an empty object.
    [[nodiscard]] static std::optional<InCallEnvelope> decode(const QString &payload);
};

// A type a peer chose, as a log line may show it: one the app knows as
// itself, any other only by its length.
[[nodiscard]] QString loggableMessageType(const QString &type);

// A receiver of in-call data messages (the call screen's dispatcher, the
// in-call features). A listener may throw: the error is logged and the
// next listener still gets the message.
class InCallMessageListener
{
public:
    virtual ~InCallMessageListener() = default;
    virtual void handleDataMessage(const QString &type, const QJsonObject &data,
                                   const QString &senderExternalUserId) = 0;
};

} // namespace tovana

/*
 * Writes and reads the JSON envelope that carries in-call data messages, and makes a message type
 * fit for the log. encode and decode are a pair: what one writes the other reads back, while
 * decode also has to cope with whatever a peer sends.
 */
#include "in_call_message.h"

#include "foundation/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace tovana {

QString InCallEnvelope::encode() const
{
    // QJsonObject sorts its keys, so the fixed order is written by hand.
    const auto compact = [](const QJsonValue &value) {
        // QJsonDocument holds an array or an object, not a bare string, so the value is wrapped
        // and the brackets cut off again: chat becomes ["chat"], and dropping the first and last
        // byte leaves "chat" with its quotes and any escapes intact.
        QJsonArray wrapper{value};
        QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2);
    };
    QByteArray out = "{\"type\":";
    out += compact(type);
    out += ",\"data\":";
    out += QJsonDocument(data).toJson(QJsonDocument::Compact);
    out += ",\"timestamp\":";
    out += QByteArray::number(timestamp);
    out += '}';
    return QString::fromUtf8(out);
}

QString loggableMessageType(const QString &type)
{
    static const QStringList known{u"chat"_s,           u"typing"_s,       u"icebreaker"_s,
                                   u"extension"_s,      u"photoRequest"_s, u"photoResponse"_s,
                                   u"photoCountdown"_s, u"endCall"_s,      u"unknown"_s};
    return known.contains(type) ? type : u"<a type of %1 chars>"_s.arg(type.size());
}

std::optional<InCallEnvelope> InCallEnvelope::decode(const QString &payload)
{
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const auto object = document.object();
    InCallEnvelope envelope;
    // Undefined means the key is absent. A JSON null is present but no string, so it is refused
    // like a number; the same holds for data below.
    const auto type = object.value("type"_L1);
    if (type.isUndefined())
        envelope.type = u"unknown"_s;
    else if (type.isString())
        envelope.type = type.toString();
    else
        return std::nullopt;
    const auto data = object.value("data"_L1);
    if (data.isObject())
        envelope.data = data.toObject();
    else if (!data.isUndefined())
        return std::nullopt;
    // Never a reason to refuse the message: a missing timestamp, or one of another JSON type,
    // leaves the 0 the envelope starts with.
    const auto timestamp = object.value("timestamp"_L1);
    // The peer writes it: a number no integer holds reads as none.
    if (timestamp.isDouble())
        envelope.timestamp = JsonRead::checkedInteger<qint64>(timestamp.toDouble()).value_or(0);
    return envelope;
}

} // namespace tovana

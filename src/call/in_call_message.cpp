#include "in_call_message.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace tovana {

QString InCallEnvelope::encode() const
{
    // QJsonObject sorts its keys, so the fixed order is written by hand.
    const auto compact = [](const QJsonValue &value) {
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

std::optional<InCallEnvelope> InCallEnvelope::decode(const QString &payload)
{
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const auto object = document.object();
    InCallEnvelope envelope;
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
    const auto timestamp = object.value("timestamp"_L1);
    if (timestamp.isDouble())
        envelope.timestamp = static_cast<qint64>(timestamp.toDouble());
    return envelope;
}

} // namespace tovana

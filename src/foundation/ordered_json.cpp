#include "ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace tovana {

namespace {
QByteArray encodeValue(const QJsonValue &value)
{
    // A one-element array is the shortest way to have Qt encode any value.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
}

// A whole number small enough to be exact.
bool isWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 1e15;
}
} // namespace

QByteArray orderedJsonObject(const QList<QPair<QString, QJsonValue>> &members, const QStringList &realNumberKeys)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += ',';
        const auto &value = members[i].second;
        auto encoded = encodeValue(value);
        if (isWholeNumber(value) && realNumberKeys.contains(members[i].first))
            encoded = QByteArray::number(qint64(value.toDouble())) + ".0";
        out += encodeValue(QJsonValue(members[i].first)) + ':' + encoded;
    }
    return out + '}';
}

} // namespace tovana

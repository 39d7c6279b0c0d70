#include "ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tovana {

namespace {
QByteArray encodeValue(const QJsonValue &value)
{
    // A one-element array is the shortest way to have Qt encode any value.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
}
} // namespace

QByteArray orderedJsonObject(const QList<QPair<QString, QJsonValue>> &members)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += ',';
        out += encodeValue(QJsonValue(members[i].first)) + ':' + encodeValue(members[i].second);
    }
    return out + '}';
}

} // namespace tovana

#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <algorithm>

namespace tovana::standin {

// Values the areas write into their records and read from requests.

// A moment as the backend writes it: UTC, ISO 8601 with milliseconds.
inline QString isoUtc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// A new record id.
inline QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Whether a request's value is a list of texts.
inline bool isTextList(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    const auto list = value.toArray();
    return std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return v.isString(); });
}

} // namespace tovana::standin

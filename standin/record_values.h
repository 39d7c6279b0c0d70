#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <optional>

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

// A request's whole number: a JSON number without a fraction that fits 64
// bits (1e300 does not, and converting it would be undefined); none otherwise.
inline std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // -2^63 and 2^63 are exact doubles; a NaN fails every comparison.
    constexpr double limit = 9223372036854775808.0;
    if (!(number >= -limit && number < limit) || number != std::trunc(number))
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace tovana::standin

/*
 * Reads single JSON values for the chat records and converts times to and from ISO text. Wrongly
 * typed text throws, while numbers and dates that cannot be read come back as absent or invalid,
 * so callers must check the result.
 */
#include "json_reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace tovana::json_reading {

std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const auto value = object.value(key);
    // A missing key and an explicit null are treated alike.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw RecordTypeError(u"\"%1\" is not text"_s.arg(key));
    return value.toString();
}

std::optional<double> lenientDouble(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        // Surrounding blanks are dropped first, so " 12.5 " reads as 12.5, while "12 kg" fails as
        // a whole and is absent.
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

QDateTime parseIsoDateTime(const QString &text)
{
    const auto trimmed = text.trimmed();
    auto parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid()) {
        // Fractions finer than milliseconds (the backend writes microseconds):
        // keep three digits, the rest cannot be held anyway.
        static const QRegularExpression longFraction(u"(\\.\\d{3})\\d+"_s);
        auto shortened = trimmed;
        // The time part 10:00:00.123456Z becomes 10:00:00.123Z: the extra digits are cut, not
        // rounded, and the zone suffix survives.
        shortened.replace(longFraction, u"\\1"_s);
        parsed = QDateTime::fromString(shortened, Qt::ISODateWithMs);
    }
    return parsed;
}

QString isoText(const QDateTime &time)
{
    // A time with another zone or offset is converted to local time first, so dropping its
    // designator keeps the same instant when the text is read back in the same local zone.
    if (time.timeSpec() == Qt::UTC)
        return time.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u'Z';
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

} // namespace tovana::json_reading

/*
 * Reads optional fields out of a JSON object and turns date text into a date-time. The three field
 * readers share one path: look the key up, report absence for a missing key or null, raise on
 * another type, then convert. parseDateTime stands apart and answers bad text with nothing instead
 * of raising.
 */
#include "json_fields.h"

#include "foundation/network_failure.h"

#include <QDateTime>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace tovana::chatpackage::jsonfields {

namespace {
QJsonValue present(const QJsonObject &object, const QString &key)
{
    // A missing key becomes JSON null here, so callers handle both cases with a single check.
    const auto found = object.constFind(key);
    return found == object.constEnd() ? QJsonValue(QJsonValue::Null) : found.value();
}
[[noreturn]] void wrongType(const QString &key, const char *expected)
{
    throw FormatException(u"\"%1\" is not %2"_s.arg(key, QString::fromLatin1(expected)));
}
} // namespace

std::optional<QString> text(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        wrongType(key, "a text");
    return value.toString();
}

std::optional<bool> flag(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isBool())
        wrongType(key, "a boolean");
    return value.toBool();
}

std::optional<double> number(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    // Numeric text such as "5" is rejected here, not converted.
    if (!value.isDouble())
        wrongType(key, "a number");
    return value.toDouble();
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    auto normalized = text.trimmed();
    // Index 10 follows a ten-character date: "2024-05-01 10:20:30.123456" gets its T here, and the
    // next replacement cuts the fraction to ".123".
    if (normalized.size() > 10 && normalized[10] == u' ')
        normalized[10] = u'T';
    // Qt reads at most milliseconds; the backend may send microseconds.
    static const QRegularExpression longFraction(u"(\\.\\d{3})\\d+"_s);
    normalized.replace(longFraction, u"\\1"_s);
    const auto parsed = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace tovana::chatpackage::jsonfields

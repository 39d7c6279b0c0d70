/*
 * Turns JSON members and reply bodies into typed values, and values back into JSON or text. The
 * strict readers share one path: present() filters out absent and null members, the kind is
 * checked, and wrongKind() raises the error in the wording the caller's records use. The lenient
 * readers report unusable input through an empty or invalid result instead of raising. Nothing
 * here keeps state between calls apart from constant tables and a compiled pattern.
 */
#include "json_read.h"

#include "network_failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

QString kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return u"bool"_s;
    case QJsonValue::Double:
        return u"number"_s;
    case QJsonValue::String:
        return u"text"_s;
    case QJsonValue::Array:
        return u"list"_s;
    case QJsonValue::Object:
        return u"object"_s;
    // Covers both null and undefined values.
    default:
        return u"null"_s;
    }
}

// The order matters: wrongKind() uses these values as indexes into its two text tables. A new kind
// needs an entry at the same position in both.
enum class Expected { Text, Flag, Number, Integer, Object };

// Never returns, and the readers rely on that, because their conversion after the check would
// otherwise yield a default value. If "total" holds the text "3" where an integer belongs,
// KindFound gives: "total" holds a text where an integer was expected.
[[noreturn]] void wrongKind(const QString &key, const QJsonValue &value, Expected expected, JsonRead::Wording wording)
{
    switch (wording) {
    case JsonRead::Wording::Record:
        // This wording ignores the expected kind, so a flag or number read with it is also
        // reported as "is not text".
        throw RecordTypeError(u"\"%1\" is not text"_s.arg(key));
    case JsonRead::Wording::NotA: {
        static const QString notA[] = {u"a text"_s, u"a boolean"_s, u"a number"_s, u"an integer"_s, u"an object"_s};
        throw FormatException(u"\"%1\" is not %2"_s.arg(key, notA[int(expected)]));
    }
    // Leaves the switch for the throw at the end of the function.
    case JsonRead::Wording::KindFound:
        break;
    }
    static const QString found[] = {u"text"_s, u"a boolean"_s, u"a number"_s, u"an integer"_s, u"an object"_s};
    throw FormatException(u"\"%1\" holds a %2 where %3 was expected"_s.arg(key, kindName(value), found[int(expected)]));
}

// The member's value, or nothing when it is absent or null.
std::optional<QJsonValue> present(const QJsonObject &object, const QString &key)
{
    const auto value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> JsonRead::text(const QJsonObject &object, const QString &key, Wording wording)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        wrongKind(key, *value, Expected::Text, wording);
    return value->toString();
}

std::optional<QString> JsonRead::textOr(const QJsonObject &object, const QString &key, const QString &fallback)
{
    const auto value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> JsonRead::flag(const QJsonObject &object, const QString &key, Wording wording)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        wrongKind(key, *value, Expected::Flag, wording);
    return value->toBool();
}

std::optional<double> JsonRead::number(const QJsonObject &object, const QString &key, Wording wording)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        wrongKind(key, *value, Expected::Number, wording);
    return value->toDouble();
}

std::optional<qint64> JsonRead::integer(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    // A value that is not a number converts to 0 here and would pass as a whole number, so the
    // check below also needs isDouble().
    const double d = value->toDouble();
    const auto whole = checkedInteger<qint64>(d);
    // Converting back and comparing rejects fractions: 3.5 is cut to 3, and 3 differs from 3.5.
    // For 9007199254740993 the double is 9007199254740992, which passes, and toInteger() then
    // returns the exact digits.
    if (!value->isDouble() || !whole || double(*whole) != d)
        wrongKind(key, *value, Expected::Integer, Wording::KindFound);
    // An integer sent with more digits than a double holds keeps them.
    return value->toInteger(*whole);
}

std::optional<QJsonObject> JsonRead::object(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        wrongKind(key, *value, Expected::Object, Wording::KindFound);
    return value->toObject();
}

QJsonObject JsonRead::bodyObject(const QByteArray &body)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatException(error.errorString());
    // Valid JSON is not enough: a body such as [] parses without error but is an array.
    if (!doc.isObject())
        throw FormatException(QStringLiteral("the reply is not a JSON object"));
    return doc.object();
}

std::optional<double> JsonRead::lenientDouble(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

QDateTime JsonRead::isoDateTime(const QString &text, FinerThanMs finer)
{
    // Matches a fraction of four or more digits and captures the dot with the first three.
    // ".123987" becomes ".123", and a zone after the digits stays in place.
    static const QRegularExpression longFraction(u"(\\.\\d{3})\\d+"_s);
    auto trimmed = text.trimmed();
    if (finer == FinerThanMs::Cut) {
        // Index 10 is the place just after a yyyy-MM-dd date, so only the separator is changed and
        // no later space.
        if (trimmed.size() > 10 && trimmed[10] == u' ')
            trimmed[10] = u'T';
        trimmed.replace(longFraction, u"\\1"_s);
        return QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    }
    // Cutting comes last because it drops digits. It is reached only when both of Qt's ISO forms
    // have refused the text as it stands.
    auto parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid()) {
        trimmed.replace(longFraction, u"\\1"_s);
        parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    }
    return parsed;
}

QString JsonRead::isoText(const QDateTime &time)
{
    // Any time not marked UTC is converted to local time before its zone is dropped, so
    // isoDateTime(), which takes text without a zone as local, reads back the same moment. On a
    // machine at UTC+1, 12:00+02:00 is written as 11:00:00.000.
    if (time.timeSpec() == Qt::UTC)
        return time.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u'Z';
    return time.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
}

QString JsonRead::textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 9.0e15 a double still holds every whole number exactly, so 3.0 can be written as
        // "3". The bound also keeps the value within qint64, so the optional is filled when it is
        // dereferenced.
        if (std::trunc(d) == d && std::abs(d) < 9.0e15)
            return QString::number(*checkedInteger<qint64>(d));
        // The shortest digits that read back as the same double: 0.1 stays "0.1", while very large
        // values take an exponent, as in "1e+20".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return u"null"_s;
    }
}

std::optional<QString> JsonRead::presentTextForm(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return textForm(value);
}

// Null is given explicitly so that the key stays in the object; inserting an undefined value into
// a QJsonObject would remove it.
QJsonValue JsonRead::orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue JsonRead::orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue JsonRead::orNull(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue JsonRead::orNull(const std::optional<bool> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace tovana

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tovana {

// A JSON field whose value has a kind the record cannot take (a number where
// text belongs, a list element that is not an object). Malformed numbers,
// dates and flags never raise this: they read as absent.
class RecordTypeError : public std::runtime_error
{
public:
    explicit RecordTypeError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The lenient readers shared by the chat records.
namespace json_reading {

// Text or absent; any other kind raises RecordTypeError.
std::optional<QString> text(const QJsonObject &object, const QString &key);
// A number, or decimal text; anything else (or unparsable text) is absent.
std::optional<double> lenientDouble(const QJsonValue &value);
// ISO-8601 date and time; text without a zone is local time. Invalid when
// the text does not parse.
QDateTime parseIsoDateTime(const QString &text);
// The local ISO-8601 form: no zone designator, milliseconds always present.
// A UTC time keeps its "Z".
QString isoText(const QDateTime &time);

inline QJsonValue nullable(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); }
inline QJsonValue nullable(const std::optional<double> &v) { return v ? QJsonValue(*v) : QJsonValue(); }
inline QJsonValue nullable(const std::optional<bool> &v) { return v ? QJsonValue(*v) : QJsonValue(); }
inline QJsonValue nullable(const std::optional<qint64> &v) { return v ? QJsonValue(*v) : QJsonValue(); }

} // namespace json_reading
} // namespace tovana

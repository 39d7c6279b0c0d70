#pragma once

#include "platform/checked_integer.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tovana {

// A JSON field of the chat screen's records whose value has a kind the
// record cannot take (a number where text belongs, a list element that is
// not an object). Malformed numbers, dates and flags never raise this: they
// read as absent.
class RecordTypeError : public std::runtime_error
{
public:
    explicit RecordTypeError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The one reader of the records that cross the network. A member that is
// absent or null reads as nothing; a member of another kind raises, so a
// reply with the wrong shape never becomes a record with silently defaulted
// fields.
class JsonRead
{
public:
    // How a member of the wrong kind is reported. The failure texts reach the
    // screens and logs, so each family of records keeps its own.
    enum class Wording {
        // FormatException: "key" holds a number where text was expected
        KindFound,
        // FormatException: "key" is not a text
        NotA,
        // RecordTypeError: "key" is not text (the chat screen's records)
        Record,
    };

    [[nodiscard]] static std::optional<QString> text(const QJsonObject &object, const QString &key,
                                                     Wording wording = Wording::KindFound);
    // A text member that may be left out: absent or null gives the fallback,
    // a member of another kind none (the record holding it is unreadable).
    [[nodiscard]] static std::optional<QString> textOr(const QJsonObject &object, const QString &key,
                                                       const QString &fallback);
    [[nodiscard]] static std::optional<bool> flag(const QJsonObject &object, const QString &key,
                                                  Wording wording = Wording::KindFound);
    [[nodiscard]] static std::optional<double> number(const QJsonObject &object, const QString &key,
                                                      Wording wording = Wording::KindFound);
    [[nodiscard]] static std::optional<qint64> integer(const QJsonObject &object, const QString &key);
    [[nodiscard]] static std::optional<QJsonObject> object(const QJsonObject &object, const QString &key);
    // A reply body that must be one JSON object; FormatException when it is not.
    [[nodiscard]] static QJsonObject bodyObject(const QByteArray &body);

    // A number, or decimal text; anything else (or unparsable text) is
    // nothing, never an error.
    [[nodiscard]] static std::optional<double> lenientDouble(const QJsonValue &value);

    // A number from the network as an integer of type Int, its fraction cut
    // off: nothing when it is not finite or does not fit Int. Converting a
    // double outside the target's range is undefined behaviour, so every
    // double that becomes an integer goes through here.
    template<typename Int>
    [[nodiscard]] static std::optional<Int> checkedInteger(double value)
    {
        return checkedIntegerOf<Int>(value);
    }

    // What to do with a fraction finer than milliseconds (the backend writes
    // microseconds), which a QDateTime cannot hold.
    enum class FinerThanMs {
        // Qt's own reading rounds where it can; otherwise cut to three digits.
        Round,
        // Always cut to three digits.
        Cut,
    };
    // ISO-8601 date and time, "T" or a space between the two; text without a
    // zone is local time. Invalid when the text does not parse.
    [[nodiscard]] static QDateTime isoDateTime(const QString &text, FinerThanMs finer = FinerThanMs::Round);
    // The local ISO-8601 form: no zone designator, milliseconds always
    // present. A UTC time keeps its "Z".
    [[nodiscard]] static QString isoText(const QDateTime &time);

    // The text form of any JSON value: a string as it stands, numbers in
    // decimal (integers without a fraction), true/false, "null", and compact
    // JSON for arrays and objects.
    [[nodiscard]] static QString textForm(const QJsonValue &value);
    // The same, or nothing for null or an absent member (an error reply's
    // "error" or "message" may be of any kind).
    [[nodiscard]] static std::optional<QString> presentTextForm(const QJsonValue &value);

    // A member value for an optional field: the value or JSON null.
    [[nodiscard]] static QJsonValue orNull(const std::optional<QString> &value);
    [[nodiscard]] static QJsonValue orNull(const std::optional<qint64> &value);
    [[nodiscard]] static QJsonValue orNull(const std::optional<double> &value);
    [[nodiscard]] static QJsonValue orNull(const std::optional<bool> &value);
};

// A request body in its compact JSON text.
[[nodiscard]] inline QByteArray compactJson(const QJsonObject &body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace tovana

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tovana {

// Strict readers for the records that cross the network: a member that is
// absent or null reads as nothing, a member of another kind raises
// FormatException, so a reply with the wrong shape never becomes a record
// with silently defaulted fields.
class JsonRead
{
public:
    [[nodiscard]] static std::optional<QString> text(const QJsonObject &object, const QString &key);
    [[nodiscard]] static std::optional<qint64> integer(const QJsonObject &object, const QString &key);
    [[nodiscard]] static std::optional<QJsonObject> object(const QJsonObject &object, const QString &key);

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
};

} // namespace tovana

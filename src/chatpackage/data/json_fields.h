#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana::chatpackage::jsonfields {

// Optional fields of a backend record: a missing key or a JSON null is
// absent; a value of another type raises FormatException.
[[nodiscard]] std::optional<QString> text(const QJsonObject &object, const QString &key);
[[nodiscard]] std::optional<bool> flag(const QJsonObject &object, const QString &key);
[[nodiscard]] std::optional<double> number(const QJsonObject &object, const QString &key);

// ISO-8601 text as a date-time; nothing when it does not parse.
[[nodiscard]] std::optional<QDateTime> parseDateTime(const QString &text);

} // namespace tovana::chatpackage::jsonfields

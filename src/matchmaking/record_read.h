#pragma once

#include "foundation/json_read.h"
#include "foundation/network_failure.h"
#include "foundation/profile_image_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tovana::records {

// Readers shared by the video records: strict about JSON types, so a reply
// of the wrong shape fails as a whole instead of defaulting silently.

[[nodiscard]] inline QString requiredText(const QJsonObject &json, const QString &key)
{
    const auto value = JsonRead::text(json, key);
    if (!value)
        throw FormatException(QStringLiteral("\"%1\" is required").arg(key));
    return *value;
}

[[nodiscard]] inline std::optional<QStringList> textList(const QJsonObject &json, const QString &key)
{
    const auto value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray())
        throw FormatException(QStringLiteral("\"%1\" is not a list").arg(key));
    QStringList out;
    for (const auto &element : value.toArray()) {
        if (!element.isString())
            throw FormatException(QStringLiteral("\"%1\" holds an element that is not text").arg(key));
        out.append(element.toString());
    }
    return out;
}

// Another person's picture address, kept only when it is on the backend's
// own hosts: the app fetches it, and the person wrote it.
[[nodiscard]] inline std::optional<QString> ownHostPicture(const std::optional<QString> &address)
{
    if (!address || !ProfileImageService::isAcceptableImageAddress(QUrl(*address, QUrl::StrictMode)))
        return std::nullopt;
    return address;
}

// A date-time that must parse when it is there.
[[nodiscard]] inline std::optional<QDateTime> strictDateTime(const QJsonObject &json, const QString &key)
{
    const auto text = JsonRead::text(json, key);
    if (!text)
        return std::nullopt;
    const auto time = JsonRead::isoDateTime(*text);
    if (!time.isValid())
        throw FormatException(QStringLiteral("\"%1\" is not a date-time").arg(key));
    return time;
}

[[nodiscard]] inline QJsonValue timeOrNull(const std::optional<QDateTime> &time)
{
    return time ? QJsonValue(JsonRead::isoText(*time)) : QJsonValue(QJsonValue::Null);
}

[[nodiscard]] inline QJsonValue listOrNull(const std::optional<QStringList> &list)
{
    return list ? QJsonValue(QJsonArray::fromStringList(*list)) : QJsonValue(QJsonValue::Null);
}

} // namespace tovana::records

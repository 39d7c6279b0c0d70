#pragma once

#include "domain/session.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana::chatpackage {

// The backend's session record.
struct SessionDTO
{
    std::optional<QString> sessionId;
    std::optional<QString> userId;
    std::optional<QString> createdAt;
    std::optional<QString> endedAt;
    std::optional<QString> greeting;
    std::optional<bool> isActive;

    // Raises FormatException for a value of the wrong type.
    static SessionDTO fromJson(const QJsonObject &json);
    // Every key, in the record's order, null for absent fields.
    [[nodiscard]] QByteArray toJson() const;
    [[nodiscard]] Session toDomain() const;

    bool operator==(const SessionDTO &) const = default;
};

} // namespace tovana::chatpackage

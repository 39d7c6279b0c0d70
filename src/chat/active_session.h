#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana {

// The person's active AI chat session as the backend issued it.
struct ActiveSession
{
    QString sessionId;
    QString userId;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    bool isActive = true;
    std::optional<QJsonObject> metadata;

    // Accepts both snake_case and camelCase keys. Raises RecordTypeError when
    // a date is present but not ISO-8601 text, or a field has the wrong kind.
    static ActiveSession fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovana

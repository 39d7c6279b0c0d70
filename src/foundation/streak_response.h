#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana {

// The person's AI-chat streak.
struct StreakResponse
{
    std::optional<QString> message;
    std::optional<QString> userId;
    std::optional<qint64> currentStreak;
    std::optional<qint64> allTimeHighStreak;

    // Raises FormatException for a member of another kind.
    [[nodiscard]] static StreakResponse fromJson(const QJsonObject &json);
    // All four keys; absent fields as null.
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace tovana

#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovana {

// The backend's answer to a bio request: a few options to choose from, or
// the note that the person has not talked enough yet.
struct BioGenerationResult
{
    bool success = false;
    QStringList options;
    std::optional<QString> error;
    std::optional<qint64> sessionsCompleted;
    std::optional<qint64> sessionsRequired;

    [[nodiscard]] static BioGenerationResult fromJson(const QJsonObject &json);
};

} // namespace tovana

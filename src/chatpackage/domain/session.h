/*
 * Describes a chat session as a plain value that can be compared, hashed and printed.
 */
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tovana::chatpackage {

// One chat session on the backend.
struct Session
{
    QString id;
    QString userId;
    QDateTime createdAt;
    std::optional<QDateTime> endedAt;
    std::optional<QString> greeting;
    // Not tied to endedAt: setting one leaves the other unchanged.
    bool isActive = true;

    [[nodiscard]] QString toString() const;
    bool operator==(const Session &) const = default;
};

size_t qHash(const Session &session, size_t seed = 0);

} // namespace tovana::chatpackage

#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tovana {

// One past AI-chat session.
struct SessionsData
{
    std::optional<QString> sessionId;
    // Seconds since the epoch; read from a number or an ISO-8601 text.
    std::optional<double> timestamp;
    std::optional<QString> title;

    [[nodiscard]] static SessionsData fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const SessionsData &) const = default;
};

// The past-sessions record of the chat account.
struct SessionsResponse
{
    std::optional<QList<SessionsData>> sessions; // absent when the JSON has no "sessions"
    std::optional<QString> error;
    std::optional<qint64> count;

    // Raises FormatException when "sessions" is not a list of objects or a
    // member has the wrong kind.
    [[nodiscard]] static SessionsResponse fromJson(const QJsonObject &json);
    // "sessions" only when present; "error" and "count" always.
    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace tovana

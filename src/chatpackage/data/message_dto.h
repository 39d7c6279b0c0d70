#pragma once

#include "domain/message.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana::chatpackage {

// One message of the backend's history.
struct MessageDTO
{
    std::optional<QString> messageId;
    std::optional<QString> assistantMessageId;
    std::optional<QString> sessionId;
    std::optional<QString> messageText;
    std::optional<QString> responseText;
    std::optional<QString> thinkingText;
    std::optional<QString> fullText;
    std::optional<QString> sender;
    // Seconds since the epoch.
    std::optional<double> timestamp;
    std::optional<bool> isSaved;
    std::optional<QString> status;

    // Raises FormatException for a value of the wrong type.
    static MessageDTO fromJson(const QJsonObject &json);
    // Every key, in the record's order, null for absent fields.
    [[nodiscard]] QByteArray toJson() const;
    // Raises FormatException for a time stamp no date-time can hold.
    [[nodiscard]] Message toDomain() const;

    bool operator==(const MessageDTO &) const = default;

private:
    static std::optional<MessageStatus> mapStatus(const std::optional<QString> &status);
};

} // namespace tovana::chatpackage

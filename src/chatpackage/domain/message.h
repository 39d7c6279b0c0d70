#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tovana::chatpackage {

enum class MessageSender { User, Assistant };
enum class MessageStatus { Streaming, Completed, Failed };

// One step the AI agent reports while it works on an answer.
struct AgentPhase
{
    QString phase;
    // Local time at which the client received the phase.
    QDateTime timestamp;
    std::optional<QString> description;

    [[nodiscard]] QString toString() const;
    bool operator==(const AgentPhase &) const = default;
};

// One bubble of the conversation.
struct Message
{
    QString id;
    QString sessionId;
    QString content;
    MessageSender sender = MessageSender::User;
    QDateTime timestamp;
    std::optional<QString> thinkingContent;
    std::optional<QList<AgentPhase>> agentPhases;
    std::optional<bool> isSaved;
    std::optional<MessageStatus> status;

    [[nodiscard]] bool hasThinking() const { return thinkingContent && !thinkingContent->isEmpty(); }
    [[nodiscard]] QString toString() const;
    bool operator==(const Message &) const = default;
};

[[nodiscard]] QString senderName(MessageSender sender);
[[nodiscard]] QString statusName(MessageStatus status);

size_t qHash(const AgentPhase &phase, size_t seed = 0);
size_t qHash(const Message &message, size_t seed = 0);

} // namespace tovana::chatpackage

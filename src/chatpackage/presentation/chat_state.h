#pragma once

#include "domain/message.h"
#include "domain/session.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovana::chatpackage {

// The chat package's conversation state; replaced as a whole on every change.
struct ChatState
{
    std::optional<Session> session;
    QList<Message> messages;
    bool isLoading = false;
    bool isStreaming = false;
    std::optional<QString> error;
    QString currentStreamingText;

    // The fields a change names; every other field keeps its value, except
    // `error`, which is always replaced, so a change that sets no error clears it.
    struct Changes
    {
        std::optional<Session> session = std::nullopt;
        std::optional<QList<Message>> messages = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<bool> isStreaming = std::nullopt;
        std::optional<QString> error = std::nullopt;
        std::optional<QString> currentStreamingText = std::nullopt;
    };

    [[nodiscard]] ChatState copyWith(Changes changes) const
    {
        ChatState next = *this;
        if (changes.session)
            next.session = std::move(changes.session);
        if (changes.messages)
            next.messages = std::move(*changes.messages);
        if (changes.isLoading)
            next.isLoading = *changes.isLoading;
        if (changes.isStreaming)
            next.isStreaming = *changes.isStreaming;
        next.error = std::move(changes.error);
        if (changes.currentStreamingText)
            next.currentStreamingText = std::move(*changes.currentStreamingText);
        return next;
    }

    bool operator==(const ChatState &) const = default;
};

} // namespace tovana::chatpackage

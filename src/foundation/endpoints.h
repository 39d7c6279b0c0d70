#pragma once

#include <QString>

namespace tovana {

// Paths of the AI-chat endpoints.
class Endpoints
{
public:
    // The streaming path for the chat endpoint version in use.
    [[nodiscard]] static QString sendMessageStreaming();
    // The streaming path for a chat endpoint version: "v3" and "v2" have
    // their own, anything else the unversioned one.
    [[nodiscard]] static QString sendMessageStreamingFor(const QString &version);
    [[nodiscard]] static QString getConversationThread();
    [[nodiscard]] static QString setMessageSaved();
};

} // namespace tovana

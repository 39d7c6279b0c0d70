#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana {

// One bubble of the chat screen. Built in memory only: it is written to JSON
// (for logs and the pending-request store) but never read back.
struct ChatDisplayMessagesResponse
{
    std::optional<QString> messageText;
    std::optional<QString> responseText;
    // Seconds for loaded messages, milliseconds for messages sent here;
    // readers tell them apart with kMillisecondsThreshold.
    std::optional<double> timestamp;
    std::optional<bool> hasAnimated;
    bool isReported = false;
    bool isDeleting = false;
    bool isSaved = false;
    bool isSaving = false;
    std::optional<QString> sessionId;
    std::optional<QString> messageId;
    std::optional<QString> assistantMessageId;
    std::optional<QString> status; // "processing", "success", "failed"
    std::optional<QString> thinkingText;
    std::optional<QString> fullText;
    std::optional<QString> imagePath;
    // The answer failed after part of it had arrived; responseText keeps that part.
    bool cutOff = false;
    // Stable local identity of the bubble on this screen (0 = not yet given);
    // per-bubble state and streamed answers are addressed by it, never by
    // position, since positions move when bubbles are deleted or paged in.
    quint64 bubbleId = 0;

    static constexpr double kMillisecondsThreshold = 1e12;
    // The values of status.
    static inline const QString kProcessing = QStringLiteral("processing");
    static inline const QString kSuccess = QStringLiteral("success");
    static inline const QString kFailed = QStringLiteral("failed");

    [[nodiscard]] bool isAssistant() const { return !messageText || messageText->isEmpty(); }
    // The time in milliseconds since the epoch, whichever unit it holds.
    [[nodiscard]] std::optional<double> timestampMs() const;

    [[nodiscard]] QJsonObject toJson() const;
};

} // namespace tovana

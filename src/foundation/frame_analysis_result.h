#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tovana {

// The moderation verdict on one camera frame.
struct FrameAnalysisResult
{
    bool violationDetected = false;
    int strikeCount = 0;
    int maxStrikes = 3;
    QString recommendedCadence = QStringLiteral("normal"); // "normal", "escalated" or "stop"
    int cadenceSeconds = 15;
    std::optional<QString> message;
    bool banApplied = false;
    // False when no verdict came back (time-out, lost connection, unreadable
    // reply): the frame is let through as safe, but nobody looked at it.
    bool checkRan = true;

    [[nodiscard]] bool isEscalated() const { return recommendedCadence == u"escalated"; }
    [[nodiscard]] bool shouldStop() const { return recommendedCadence == u"stop"; }

    // The verdict used when a check cannot be made.
    [[nodiscard]] static FrameAnalysisResult safeDefault();
    // Raises FormatException when a member has the wrong kind.
    [[nodiscard]] static FrameAnalysisResult fromJson(const QJsonObject &json);
};

} // namespace tovana

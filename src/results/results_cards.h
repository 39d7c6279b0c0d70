#pragma once

#include "call/video_session_result.h"
#include "call/video_transcript.h"

#include <QDateTime>
#include <QVariantList>

#include <optional>

namespace tovana {

// What the results screen's cards show, decided from the call and its
// transcript: the session card's status and end time, the loading card's
// lines and the insight cards. The views only lay these out, as plain text.
class ResultsCards
{
public:
    [[nodiscard]] static QString statusText(SessionEndReason reason);
    // The local time on a 12-hour clock: "12:05 AM", "3:07 PM".
    [[nodiscard]] static QString formatTime(const QDateTime &time);
    // The loading card's status line; no transcript state yet reads as "pending".
    [[nodiscard]] static QString loadingLine(const std::optional<VideoTranscriptData> &transcript);
    [[nodiscard]] static bool showsUsuallyReady(const std::optional<VideoTranscriptData> &transcript);
    // "Deep Connection", "Good Connection" or "Light Connection", and the
    // tone the view colours it with: "success", "info" or "warning".
    [[nodiscard]] static std::pair<QString, QString> connectionBadge(const QString &connectionLevel);
    // One map per card, in order: "emoji", "title", "badge", "badgeTone",
    // "body", "note" (a shaded or quoted line), "noteKind" ("assessment",
    // "example" or "secondary"), "tagsLabel", "tags", "tagTone" ("neutral" or
    // "amber") and "rows" (lines already led by their marker).
    [[nodiscard]] static QVariantList insightCards(const EnhancedConversationInsights &insights);
};

} // namespace tovana

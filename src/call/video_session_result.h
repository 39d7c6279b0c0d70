#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tovana {

// Why a call ended; its name is reported as "end_reason".
enum class SessionEndReason { completed, leftEarly, extended, disconnected, error, safetyBan };

[[nodiscard]] inline QString sessionEndReasonName(SessionEndReason reason)
{
    switch (reason) {
    case SessionEndReason::completed:
        return QStringLiteral("completed");
    case SessionEndReason::leftEarly:
        return QStringLiteral("leftEarly");
    case SessionEndReason::extended:
        return QStringLiteral("extended");
    case SessionEndReason::disconnected:
        return QStringLiteral("disconnected");
    case SessionEndReason::error:
        return QStringLiteral("error");
    case SessionEndReason::safetyBan:
        return QStringLiteral("safetyBan");
    }
    return {};
}

// What the call screen hands to the results screen; never serialised.
struct VideoSessionResult
{
    QString sessionId;
    QString roomId;
    std::chrono::milliseconds duration{0};
    SessionEndReason reason = SessionEndReason::completed;
    QStringList participants;
    QDateTime endedAt;
    std::optional<QString> partnerId;
    std::optional<QString> partnerName;
    // The person blocked the partner during the call.
    bool partnerBlocked = false;

    // A call without a room id gets made-up ids from the end's epoch milliseconds.
    [[nodiscard]] static VideoSessionResult forRoom(const std::optional<QString> &roomId, QDateTime endedAt)
    {
        VideoSessionResult result;
        const auto ms = QString::number(endedAt.toMSecsSinceEpoch());
        result.sessionId = roomId.value_or(QStringLiteral("mock_session_") + ms);
        result.roomId = roomId.value_or(QStringLiteral("mock_room_") + ms);
        result.endedAt = std::move(endedAt);
        return result;
    }
};

} // namespace tovana

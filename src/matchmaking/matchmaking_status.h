#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovana {

// The server's wait estimate inside a queue status.
struct WaitEstimateInfo
{
    qint64 p50Seconds = 0;
    qint64 p75Seconds = 0;
    QString estimateSource = QStringLiteral("default");
    QString confidence = QStringLiteral("low");
    std::optional<QDateTime> statsAsOf;
    std::optional<QString> version;

    // Raises FormatException when a value has the wrong JSON type.
    [[nodiscard]] static WaitEstimateInfo fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;
};

// One person's queue status as the backend reports it, or a status the
// client makes for a refused join ("ALREADY_IN_QUEUE", "SOLO_UNAVAILABLE",
// "RESTRICTED").
//
// Integers are read strictly: a number with a fraction where an integer
// stands fails the parse. QJsonDocument keeps every number as a double, so
// 3.0 on the wire cannot be told from 3 and is taken as the integer 3.
struct MatchmakingStatus
{
    explicit MatchmakingStatus(QString status = {});

    QString status;
    std::optional<QString> roomId;
    std::optional<QString> customRoomId;
    qint64 queuePosition = 0;
    qint64 estimatedWaitSeconds = 0;
    std::optional<qint64> queueSize;
    QDateTime joinedAt;
    std::optional<QStringList> interests;
    std::optional<QString> partnerName;
    std::optional<qint64> partnerAge;
    std::optional<QString> partnerLocation;
    std::optional<QString> partnerImageUrl;
    std::optional<QString> partnerUserId;
    std::optional<bool> partnerIsVerified;
    std::optional<QString> confirmationStatus;
    std::optional<qint64> totalChatting;
    std::optional<qint64> totalSearching;
    std::optional<qint64> queueSearching;
    bool hasWaitData = false;
    std::optional<WaitEstimateInfo> waitEstimate;
    std::optional<QString> queueSessionId;
    std::optional<QString> reasonCode;
    std::optional<qint64> peepsRemainingToday;
    bool groupMode = false;

    // Raises FormatException when "status" is missing or a value has the
    // wrong JSON type or "joined_at" is no date-time.
    [[nodiscard]] static MatchmakingStatus fromJson(const QJsonObject &json);
    [[nodiscard]] QJsonObject toJson() const;

    [[nodiscard]] bool isMatched() const { return status == QLatin1String("MATCHED") && roomId.has_value(); }
    [[nodiscard]] bool isTimeout() const { return status == QLatin1String("TIMEOUT"); }
    [[nodiscard]] bool isNotInQueue() const { return status == QLatin1String("NOT_IN_QUEUE"); }
    [[nodiscard]] bool isAlreadyInQueue() const { return status == QLatin1String("ALREADY_IN_QUEUE"); }
    [[nodiscard]] bool isPrivateRoom() const { return customRoomId && !customRoomId->isEmpty(); }
    // A match with a room, a time-out or a removal: the search is over.
    [[nodiscard]] bool endsSearch() const { return isMatched() || isTimeout() || isNotInQueue(); }

    // The words a person reads for a "NOT_IN_QUEUE" reason code.
    [[nodiscard]] static QString notInQueueMessage(const std::optional<QString> &reasonCode);
    // Where a one-to-one confirmation stands, from "confirmation_status".
    enum class Confirmation { Other, BothAccepted, PartnerDeclined };
    [[nodiscard]] Confirmation confirmation() const;
};

// The outcome of one join attempt.
enum class MatchmakingJoinResult { success, failed, soloUnavailable, alreadyInQueue };
[[nodiscard]] QString matchmakingJoinResultText(MatchmakingJoinResult result);

// Whether matchmaking is open; no service hours apply, so it always is.
struct MatchmakingAvailability
{
    bool isAvailable = true;
};

} // namespace tovana

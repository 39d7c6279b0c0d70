#pragma once

#include "matchmaking_status.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace tovana {

// The person's filters for one join of the queue. Every value left empty is
// not sent; which of them reach the request body is the client's decision.
struct MatchmakingJoinRequest
{
    QStringList interests;
    QString token;
    std::optional<qint64> maxGroupSizePreference;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> radiusMiles;
    std::optional<QString> genderPreference;
    std::optional<QString> userGender;
    std::optional<QString> intentionText;
    std::optional<qint64> preferredAgeMin;
    std::optional<qint64> preferredAgeMax;
    std::optional<QString> preferredLanguage;
    std::optional<QString> vibePreference;
    std::optional<QString> lifeStage;
    std::optional<QString> faithJourney;
    std::optional<QString> churchPlaceId;
    std::optional<QString> denomination;
    std::optional<QString> city;
    std::optional<QString> matchMode;
    bool force = false;
};

// The queue operations of the video backend client. The client itself sits
// above this library (it also serves the call room), so the queue service
// names only what it needs and is given the real client.
class MatchmakingApi
{
public:
    virtual ~MatchmakingApi() = default;
    // Never raise: a failure is an empty result or false.
    virtual QCoro::Task<std::optional<MatchmakingStatus>> joinMatchmaking(MatchmakingJoinRequest request) = 0;
    virtual QCoro::Task<std::optional<MatchmakingStatus>> getMatchmakingStatus(QString token) = 0;
    virtual QCoro::Task<bool> leaveMatchmaking(std::optional<QString> queueSessionId, QString reason,
                                               QString token) = 0;
    // The backend's count of the person's successful connections; none when unknown.
    virtual QCoro::Task<std::optional<qint64>> getSuccessfulConnectionCount(QString token)
    {
        Q_UNUSED(token);
        co_return std::nullopt;
    }
};

// The match answers of the video backend client: the waiting screen accepts
// or declines a proposed match and follows its confirmation through these.
// Never raise: a failure is an empty result.
class MatchAnswerApi
{
public:
    virtual ~MatchAnswerApi() = default;
    virtual QCoro::Task<std::optional<QJsonObject>> respondToMatch(QString response, QString roomId, QString token,
                                                                   std::optional<QString> idempotencyKey) = 0;
    virtual QCoro::Task<std::optional<QJsonObject>> matchPreviewStatus(QString roomId, QString token) = 0;
    virtual QCoro::Task<std::optional<QJsonObject>> peepSubscribe(QString roomId, QString token) = 0;
    // When the backend offered the match in the room (the room's making),
    // so every member counts to the same deadline; none when unknown.
    virtual QCoro::Task<std::optional<QDateTime>> matchOfferedAt(QString roomId, QString token)
    {
        Q_UNUSED(roomId);
        Q_UNUSED(token);
        co_return std::nullopt;
    }
};

} // namespace tovana

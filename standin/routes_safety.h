#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tovana::standin {

// Safety: reports about other people, moderation of camera frames during a
// call (strikes, cadence, ban), the structured feedback after a call, and
// the account's ban check (the suspensions the backend keeps).
class SafetyArea : public RouteArea
{
public:
    struct Report
    {
        QString reporterId;
        QString reportedUserId;
        QString roomId;
        QString reportType;
        QString description;
        QString sessionId;
    };

    // Strikes after which a person's frames stop being checked and a ban applies.
    static constexpr int kMaxStrikes = 3;
    // A frame whose bytes carry this marker counts as a violation (demo moderation).
    static constexpr QByteArrayView kViolationMarker = "VIOLATION";

    explicit SafetyArea(StandinBackend &backend);

    QList<Report> reports;
    QHash<QString, int> strikes; // "user|room" -> strikes so far
    QList<QJsonObject> feedback; // accepted feedback bodies
    QSet<QString> finalFeedback; // "user|room" with a final submission
    // When set, the next frame check answers this (status, body) instead.
    std::optional<QPair<int, QJsonObject>> nextFrameVerdict;

    // The ban check: devices ("X-Device-ID") that are suspended, answers
    // scripted for the next checks in turn (any status, body, delay, hang),
    // and a pause before every answer.
    QSet<QString> bannedDevices;
    QList<Response> nextBanStatusAnswers;
    int banStatusDelayMs = 0;

private:
    std::optional<StandinBackend::Caller> caller(const Request &request, Response *rejection) const;

    StandinBackend &_backend;
};

} // namespace tovana::standin

#pragma once

#include "api_response.h"
#include "frame_analysis_result.h"
#include "report_type.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace tovana {

struct UserReport
{
    QString reportedUserId{};
    ReportType reportType = ReportType::other;
    std::optional<QString> description{};
    QString token{};
    std::optional<QString> roomId{};
    std::optional<QString> context{};
    std::optional<QString> sessionId{};
};

struct FrameCheck
{
    QString frame{}; // base64 of the camera picture
    QString roomId{};
    QString token{};
    QString userId{};
    double timestamp = 0; // seconds since the call began
};

struct CallFeedback
{
    QString roomId{};
    QString partnerUserId{};
    QString response{};
    QStringList attributions{};
    QStringList concerns{};
    std::optional<QString> details{};
    QString submissionStage{};
    bool isFinal = false;
    QString token{};
};

// The backend's safety endpoints: reports about people, the moderation check
// of camera frames during a call and the structured feedback on a call. The
// caller passes the bearer token; no call throws.
class SafetyApi
{
public:
    static constexpr qint64 kFrameCheckLimitMs = 10'000;

    explicit SafetyApi(QString baseUrl = {});

    QCoro::Task<ApiResponse<QJsonObject>> reportUser(UserReport report);
    // A check that cannot be made answers success with a safe verdict whose
    // checkRan is false; only an unexpected status is an error.
    QCoro::Task<ApiResponse<FrameAnalysisResult>> analyzeFrame(FrameCheck check);
    QCoro::Task<ApiResponse<QJsonObject>> submitFeedbackV2(CallFeedback feedback);

    // reportUser() and submitFeedbackV2() for the signed-in person: the token
    // given is replaced by the stored one; without one nothing is sent and
    // the answer is the SignedOut failure.
    QCoro::Task<ApiResponse<QJsonObject>> reportUserSignedIn(UserReport report);
    QCoro::Task<ApiResponse<QJsonObject>> submitFeedbackV2SignedIn(CallFeedback feedback);

private:
    QString _baseUrl;
};

} // namespace tovana

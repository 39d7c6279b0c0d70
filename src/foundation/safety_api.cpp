/*
 * Posts reports, feedback and camera frames to the backend as JSON and turns the answers into
 * ApiResponse values. The methods build a body and hand it to post(), which adds the bearer header
 * and makes a single attempt through RequestPipeline. Report and feedback answers share
 * submissionResult() and differ only in their texts, whereas a frame check has its own statuses
 * and time limit. A standard exception while sending becomes an error for a submission and the
 * default verdict for a frame. The signed-in variants fill in the token and then call the plain
 * ones.
 */
#include "safety_api.h"

#include "api_error.h"
#include "env_config.h"
#include "json_read.h"
#include "network_failure.h"
#include "ordered_json.h"
#include "request_pipeline.h"
#include "signed_in_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSafetyApi, "tovana.foundation.safety")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

HttpHeaders headersFor(const QString &token)
{
    return {{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + token}};
}

// The error text of a 400: the reply's "error", else the fallback.
QString badRequestText(const QByteArray &body)
{
    // An "error" that is not a string, such as {"error": 5}, also gives the fallback, while an
    // empty string is passed on as it is.
    const auto error = JsonRead::bodyObject(body).value(u"error"_s);
    return error.isString() ? error.toString() : u"Invalid request"_s;
}

ApiResponse<QJsonObject> networkError(const std::exception &error)
{
    return ApiResponse<QJsonObject>::error(u"Network error: "_s + QString::fromUtf8(error.what()));
}

// A report and a feedback answer the same way; only the texts of a conflict
// and of any other refusal differ.
struct SubmissionTexts
{
    QString conflict;
    QString other;
};

const SubmissionTexts kReportTexts{u"You have already reported this user"_s, u"Failed to submit report"_s};
const SubmissionTexts kFeedbackTexts{u"Feedback already submitted for this session"_s, u"Failed to submit feedback"_s};

// The submissions' own status table: 200 and 201 carry the record, 400 the
// reason, 409 a conflict; any other status is a plain refusal.
ApiResponse<QJsonObject> submissionResult(const HttpResponse &response, const SubmissionTexts &texts)
{
    // A 409 on a report gives "You have already reported this user"; a 500 gives "Failed to submit
    // report". The body is read only for 200, 201 and 400.
    switch (response.statusCode) {
    case 200:
    case 201:
        return ApiResponse<QJsonObject>::success(JsonRead::bodyObject(response.body));
    case 400:
        return ApiResponse<QJsonObject>::error(badRequestText(response.body));
    case 409:
        return ApiResponse<QJsonObject>::error(texts.conflict);
    default:
        return ApiResponse<QJsonObject>::error(texts.other);
    }
}

// A verdict comes with 200, and with 403 when it applied a ban.
constexpr StatusTable kVerdictAnswers{200, 403};

bool carriesVerdict(const HttpResponse &response)
{
    return kVerdictAnswers.accepts(response.statusCode);
}

// Submissions wait as long as the answer takes; a frame check has its own limit.
const RetryPolicy kSubmissionPolicy = RetryPolicy::single();
// The limit is 10,000 ms for the one attempt. Neither policy repeats a request, so a submission is
// not posted twice by this code.
const RetryPolicy kFrameCheckPolicy = RetryPolicy::single(SafetyApi::kFrameCheckLimitMs);

// The parameters are taken by value because a coroutine keeps its own copies across a suspension,
// while a reference could outlive what the caller passed.
QCoro::Task<HttpResponse> post(QUrl url, QString token, QByteArray body, RetryPolicy policy)
{
    const ApiRequest request{QByteArrayLiteral("POST"), std::move(url), headersFor(token), std::move(body)};
    auto sending = RequestPipeline::send(request, std::move(policy));
    auto response = co_await std::move(sending);
    co_return response;
}

} // namespace

// An empty baseUrl selects the configured backend origin. The endpoint paths begin with a slash
// and are simply appended, so a base given here should not end with one.
SafetyApi::SafetyApi(QString baseUrl)
    : _baseUrl(baseUrl.isEmpty() ? EnvConfig::backendOrigin() : std::move(baseUrl))
{
}

QCoro::Task<ApiResponse<QJsonObject>> SafetyApi::reportUser(UserReport report)
{
    // room_id falls back from the room to the context and then to "general_report". Only an unset
    // value falls through; an empty string that is set is sent. A spam report without a
    // description is sent with "User reported for Spam".
    QJsonObject body{
        {u"reported_user_id"_s, report.reportedUserId},
        {u"room_id"_s, report.roomId.value_or(report.context.value_or(u"general_report"_s))},
        {u"report_type"_s, reportTypeWire(report.reportType)},
        {u"description"_s, report.description.value_or(u"User reported for "_s + reportTypeLabel(report.reportType))},
    };
    // The key is left out altogether when there is no session, rather than sent as null.
    if (report.sessionId)
        body.insert(u"session_id"_s, *report.sessionId);

    try {
        const auto response = co_await post(QUrl(_baseUrl + u"/safety/report"_s), report.token, compactJson(body),
                                            kSubmissionPolicy);
        co_return submissionResult(response, kReportTexts);
    } catch (const std::exception &error) {
        co_return networkError(error);
    }
}

QCoro::Task<ApiResponse<FrameAnalysisResult>> SafetyApi::analyzeFrame(FrameCheck check)
{
    const QJsonObject body{
        {u"room_id"_s, check.roomId},
        {u"user_id"_s, check.userId},
        {u"frame_base64"_s, check.frame},
        {u"timestamp"_s, check.timestamp},
    };
    try {
        const auto response = co_await post(QUrl(_baseUrl + u"/safety/analyze-frame"_s), check.token, compactJson(body),
                                            kFrameCheckPolicy);
        // A 403 passes this test and its body is read as a verdict, so a ban reaches the caller as
        // a success; a 401 or 500 gives the error.
        if (!carriesVerdict(response))
            co_return ApiResponse<FrameAnalysisResult>::error(u"Frame analysis failed"_s);
        co_return ApiResponse<FrameAnalysisResult>::success(
            FrameAnalysisResult::fromJson(JsonRead::bodyObject(response.body)));
    } catch (const std::exception &error) {
        // Letting the call go on is the lesser harm, but it is not a verdict.
        qCDebug(lcSafetyApi).noquote() << u"⚠️ [SafetyApi] Frame check did not run, treating frame as safe: "_s
                                              + QString::fromUtf8(error.what());
    }
    // Reached only after an exception, the time limit included. The caller sees a success here, so
    // it has to look at checkRan to tell this answer from a real verdict.
    co_return ApiResponse<FrameAnalysisResult>::success(FrameAnalysisResult::safeDefault());
}

QCoro::Task<ApiResponse<QJsonObject>> SafetyApi::submitFeedbackV2(CallFeedback feedback)
{
    // The backend reads these keys in this order.
    QList<QPair<QString, QJsonValue>> members{
        {u"room_id"_s, feedback.roomId},
        {u"partner_user_id"_s, feedback.partnerUserId},
        {u"response"_s, feedback.response},
        {u"attributions"_s, QJsonArray::fromStringList(feedback.attributions)},
    };
    // Empty concerns and unset details leave their keys out, whereas attributions is always
    // present, as [] when there are none.
    if (!feedback.concerns.isEmpty())
        members.append({u"concerns"_s, QJsonArray::fromStringList(feedback.concerns)});
    if (feedback.details)
        members.append({u"details"_s, *feedback.details});
    members.append({u"submission_stage"_s, feedback.submissionStage});
    members.append({u"is_final"_s, feedback.isFinal});
    members.append({u"feedback_schema_version"_s, 2});
    // QJsonObject sorts its keys and would lose this order, so the pairs stay in a list until they
    // are written out as text.
    const QByteArray body = orderedJsonObject(members);

    try {
        const auto response = co_await post(QUrl(_baseUrl + u"/video/session/feedback-v2"_s), feedback.token, body,
                                            kSubmissionPolicy);
        co_return submissionResult(response, kFeedbackTexts);
    } catch (const std::exception &error) {
        co_return networkError(error);
    }
}

QCoro::Task<ApiResponse<QJsonObject>> SafetyApi::reportUserSignedIn(UserReport report)
{
    // The lambda is mutable because it writes the token into its own copy of the report. It calls
    // reportUser() through this, so the SafetyApi must live until the returned task is done.
    return withSignedInToken<QJsonObject>(TokenProvider::instance(), [this, report](const QString &token) mutable {
        report.token = token;
        return reportUser(report);
    });
}

QCoro::Task<ApiResponse<QJsonObject>> SafetyApi::submitFeedbackV2SignedIn(CallFeedback feedback)
{
    // As with reports, any token already in feedback is overwritten before the body is built, and
    // the object must outlive the task.
    return withSignedInToken<QJsonObject>(TokenProvider::instance(), [this, feedback](const QString &token) mutable {
        feedback.token = token;
        return submitFeedbackV2(feedback);
    });
}

} // namespace tovana

/*
 * Turns one support message into one POST and folds the outcome into a status and a text. Control
 * runs through the network check, the token, the JSON body, the request and the reading of the
 * answer, and a stage that cannot go on ends the call with its own response. Exceptions raised
 * while sending or reading are caught and worded by supportFailureText, so the caller looks at the
 * response instead of catching.
 */
#include "api_requests.h"

#include "foundation/api_config.h"
#include "foundation/api_error.h"
#include "foundation/app_services.h"
#include "foundation/json_read.h"
#include "foundation/ordered_json.h"
#include "foundation/request_pipeline.h"
#include "foundation/token_provider.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSupportRequests, "tovana.foundation.support")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const QString kSupportPath = u"/sendUserFeedback"_s;

// The failure text of a support message: a lost connection says that the
// service could not be reached (the device was online when the send began),
// an HTTP protocol failure keeps its usual words; whatever else went wrong (a
// body that is no JSON, a success without a text "message") is told plainly,
// never as a parser's message.
QString supportFailureText(std::exception_ptr failure)
{
    // Sorting by kind, not by exception type, is what keeps a parser's wording away from the
    // person: RecordTypeError from fromJson is meant to land in the default branch.
    const auto error = ReplyMapper::fromException(failure);
    switch (error.kind) {
    case ApiError::Kind::Connection:
        return ApiRequests::kSupportUnreachable;
    case ApiError::Kind::Protocol:
    case ApiError::Kind::Timeout:
        return error.message.isEmpty() ? ApiRequests::kSupportNotSent : error.message;
    default:
        return ApiRequests::kSupportNotSent;
    }
}

} // namespace

// An absent "message" reads as undefined, which is not a string, so it raises just as a number
// would. With {"status": null, "message": "Thanks"} the status is present but empty, and
// succeeded() is false.
SupportAndFeedbackResponse SupportAndFeedbackResponse::fromJson(const QJsonObject &json)
{
    SupportAndFeedbackResponse response;
    const auto status = json.value(u"status"_s);
    response.status = status.isUndefined() || status.isNull() ? QString() : JsonRead::textForm(status);
    const auto message = json.value(u"message"_s);
    if (!message.isString())
        throw RecordTypeError("\"message\" is not text");
    response.message = message.toString();
    return response;
}

QCoro::Task<SupportAndFeedbackResponse> ApiRequests::supportAndFeedback(QString category, QString feedback,
                                                                        QString token, QString userId,
                                                                        std::optional<QString> messageId)
{
    // The absent status sets offline apart from "false", so a caller can choose its own wording.
    if (!co_await isOnline())
        co_return SupportAndFeedbackResponse{std::nullopt, QString()};
    // Destroying these requests clears this pointer. It is tested after the token wait because the
    // sign-in step below uses the object; after the later wait for the answer no member is
    // touched.
    QPointer<QObject> alive(&_context);
    const QString bearer = co_await usableToken(token);
    if (!alive)
        co_return SupportAndFeedbackResponse{std::nullopt, QString()};
    if (bearer.isEmpty()) {
        navigateToAuthScreen();
        toast(kSessionExpired);
        co_return SupportAndFeedbackResponse{u"false"_s, QString()};
    }

    const QByteArray body = orderedJsonObject({
        {u"user_id"_s, userId},
        {u"category"_s, category},
        {u"feedback"_s, feedback},
        {u"messageId"_s, messageId ? QJsonValue(*messageId) : QJsonValue(QJsonValue::Null)},
    });
    std::exception_ptr failure;
    try {
        ApiRequest request{"POST",
                           ApiConfig::urlFor(kSupportPath),
                           {{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + bearer}},
                           body};
        // Sent under the single policy: repeating a POST whose answer got lost could deliver the
        // same message twice.
        auto sending = RequestPipeline::send(std::move(request), RetryPolicy::single());
        const auto response = co_await std::move(sending);
        if (kOnlyOk.accepts(response.statusCode)) {
            auto answer = SupportAndFeedbackResponse::fromJson(JsonRead::bodyObject(response.body));
            // Whatever status the body held is replaced, since succeeded() compares with exactly
            // "true".
            answer.status = u"true"_s;
            co_return answer;
        }
        qCInfo(lcSupportRequests) << "Support message refused with status" << response.statusCode;
        const auto error = ReplyMapper::messageOf(response.body, {u"error"_s}, true);
        co_return SupportAndFeedbackResponse{u"false"_s, error && !error->isEmpty() ? *error : kSupportNotSent};
    } catch (...) {
        failure = std::current_exception();
    }
    co_return SupportAndFeedbackResponse{u"false"_s, supportFailureText(failure)};
}

// Pass messageId as an optional or nullopt. A plain QString in fourth place selects the token
// overload, which would take userId as the token.
QCoro::Task<SupportAndFeedbackResponse> ApiRequests::supportAndFeedback(QString category, QString feedback,
                                                                        QString userId,
                                                                        std::optional<QString> messageId)
{
    const auto token = co_await _services.tokenProvider().storedToken();
    co_return co_await supportAndFeedback(category, feedback, token.value_or(QString()), userId, messageId);
}

} // namespace tovana

/*
 * Reads and updates the intake record, and answers whether each of the two questionnaire phases is
 * complete. Both requests take the same path: the token is checked and stored, the retry loop runs
 * an attempt, and the reply becomes a record or an ApiServiceError. The phase checks build on the
 * read and turn a caught std::exception into false. A completed second phase is remembered per
 * user in the preferences, so later checks for that user need no request.
 */
#include "intake_service.h"

#include "api_error.h"
#include "json_read.h"
#include "matching_api.h"
#include "network_failure.h"
#include "plain_exception.h"
#include "preferences.h"
#include "token_provider.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIntakeService, "tovana.foundation.intake")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// An answer given as empty text counts as unanswered, just like an absent one.
bool nonEmpty(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

} // namespace

// The user id is part of the key, so accounts sharing one device keep separate flags: user "42"
// gets "intake_phase2_complete_42". With a changed prefix the flags already stored would no longer
// be found.
QString IntakeService::phase2Key(const QString &userId)
{
    return u"intake_phase2_complete_"_s + userId;
}

// Returns the token to send, which may differ from the one passed in, so callers must use the
// result. An empty answer from the check stops the request before anything is sent, while a
// std::exception from storing is only logged.
QCoro::Task<QString> IntakeService::sendableToken(Context context, QString token)
{
    const auto valid = co_await _auth.validateAndRefreshToken(context, token);
    if (valid.isEmpty())
        throw PlainException(u"Authentication failed"_s);
    try {
        co_await TokenProvider::instance().store(valid);
    } catch (const std::exception &e) {
        // The token is still good for this request; the next one stores it again.
        qCDebug(lcIntakeService).noquote()
            << u"[IntakeService] Could not store the token: "_s + NetworkFailure::text(e);
    }
    co_return valid;
}

QString IntakeService::failureText(const HttpResponse &response)
{
    const auto json = parseJsonResponse(response.text());
    const auto error = json.value(u"error"_s);
    // An "error" member of any JSON kind is shown in its text form: {"error":{"code":7}} gives
    // {"code":7}. When it is absent or null the status code is used instead, as in "Error 500".
    if (!error.isUndefined() && !error.isNull())
        return JsonRead::textForm(error);
    return u"Error %1"_s.arg(response.statusCode);
}

// The request functions only start an attempt: each attempt's frame owns its
// arguments, so nothing outlives the closure the retry loop holds.
QCoro::Task<HttpResponse> IntakeService::getIntakeAttempt(QString userId, QString token)
{
    const QString path = QStringLiteral("getIntake");
    const QueryParams query{{QStringLiteral("user_id"), userId}};
    logRequest(u"GET"_s, u"getIntake?user_id="_s + userId);
    const auto response = co_await makeGetRequest(path, token, query);
    logResponse(path, response);
    co_return response;
}

QCoro::Task<HttpResponse> IntakeService::updateIntakeAttempt(QByteArray body, QString token)
{
    const QString path = QStringLiteral("updateIntake");
    logRequest(u"PUT"_s, path, QJsonDocument::fromJson(body).object());
    // The encoded bytes are sent untouched. The object parsed for the log line above would lose
    // the key order, since QJsonObject sorts its keys.
    const auto response = co_await makeEncodedPutRequest(path, token, body);
    logResponse(path, response);
    co_return response;
}

QCoro::Task<IntakeResponseDataModel> IntakeService::getInTake(Context context, QString userId, QString token)
{
    std::exception_ptr failure;
    try {
        // The token is settled once, before the retry loop, so every attempt of this call sends
        // the same one.
        const auto sendable = co_await sendableToken(context, token);
        // Named, not a temporary inside the co_await (see UserService::send).
        const RequestFunction request = [this, userId, sendable] { return getIntakeAttempt(userId, sendable); };
        const auto response = co_await retryRequest(request);
        // The record is parsed inside the try, so a reply with an accepted status but the wrong
        // shape also ends as an ApiServiceError.
        if (kOnlyOk.accepts(response.statusCode))
            co_return IntakeResponseDataModel::fromJson(parseJsonResponse(response.text()));
        throw PlainException(failureText(response));
    } catch (...) {
        // Whatever was thrown, including the PlainException above, is kept here and turned into
        // one error type after the handler, so callers have a single failure to deal with.
        failure = std::current_exception();
    }
    throw ApiServiceError(getErrorMessage(failure));
}

QCoro::Task<InTakeResponseModel> IntakeService::updateIntakeAPI(Context context, InTakeModelRequest request,
                                                                QString token)
{
    std::exception_ptr failure;
    try {
        const auto sendable = co_await sendableToken(context, token);
        // Encoded once and captured by value, so a retry repeats exactly the same bytes.
        const auto body = request.toOrderedJson();
        const RequestFunction request = [this, body, sendable] { return updateIntakeAttempt(body, sendable); };
        const auto response = co_await retryRequest(request);
        if (kOnlyOk.accepts(response.statusCode))
            co_return InTakeResponseModel::fromJson(parseJsonResponse(response.text()));
        throw PlainException(failureText(response));
    } catch (...) {
        failure = std::current_exception();
    }
    throw ApiServiceError(getErrorMessage(failure));
}

// Token and user id come in the opposite order to getInTake. Both are QString, so the compiler
// does not notice a swap.
QCoro::Task<bool> IntakeService::hasCompletedPhase1(Context context, QString token, QString userId)
{
    try {
        const auto intake = co_await getInTake(context, userId, token);
        const auto *data = intake.intakeData();
        // The null test must come first: intakeData() gives a null pointer when the reply carries
        // no answers.
        co_return data &&nonEmpty(data->dob()) && nonEmpty(data->gender());
    } catch (const std::exception &e) {
        qCDebug(lcIntakeService).noquote()
            << u"⚠️ [IntakeService] hasCompletedPhase1 error: "_s + NetworkFailure::text(e);
    }
    co_return false;
}

QCoro::Task<bool> IntakeService::hasCompletedPhase2(Context context, QString token, QString userId)
{
    try {
        auto &prefs = Preferences::instance();
        // Only a stored true ends the check here. A missing or false flag leads to a fresh look at
        // the backend.
        if (prefs.getBool(phase2Key(userId)).value_or(false))
            co_return true;

        // This read sits outside the inner try, so a std::exception from it goes to the outer
        // handler and the answer is false without the intake being read.
        const auto signalsRead = co_await MatchingApi::getOnboardingSignals(token);

        std::optional<QString> ethnicity;
        try {
            const auto intake = co_await getInTake(context, userId, token);
            if (const auto *data = intake.intakeData())
                ethnicity = data->ethnicity();
        } catch (const std::exception &e) {
            // An unreadable intake counts as no answer; the signals still decide the rest.
            qCDebug(lcIntakeService).noquote()
                << u"[IntakeService] intake read failed in phase 2 check: "_s + NetworkFailure::text(e);
        }

        const auto signal = [&signalsRead](const QString &key) -> std::optional<QString> {
            const auto it = signalsRead.constFind(key);
            if (it == signalsRead.cend())
                return std::nullopt;
            return QString(*it);
        };
        // All five answers must be present and not empty: the ethnicity from the intake record and
        // four signals. If the intake read failed, ethnicity is still unset and the result is
        // false.
        const bool complete = nonEmpty(ethnicity) && nonEmpty(signal(u"faith_journey"_s))
                              && nonEmpty(signal(u"vibe_preference"_s)) && nonEmpty(signal(u"life_stage"_s))
                              && nonEmpty(signal(u"denomination"_s));
        // Only completion is remembered. An unfinished questionnaire is asked about again next
        // time, so answers given later are noticed.
        if (complete)
            prefs.setBool(phase2Key(userId), true);
        co_return complete;
    } catch (const std::exception &e) {
        qCDebug(lcIntakeService).noquote()
            << u"⚠️ [IntakeService] hasCompletedPhase2 error: "_s + NetworkFailure::text(e);
    }
    co_return false;
}

QCoro::Task<IntakeResponseDataModel> IntakeService::getInTake(Context context, QString userId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    co_return co_await getInTake(context, userId, token.value_or(QString()));
}

QCoro::Task<std::optional<bool>> IntakeService::hasCompletedPhase1(Context context, QString userId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    // An empty stored token is treated like a missing one. The caller can thus tell "not signed
    // in" (nothing) from "not complete" (false).
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return co_await hasCompletedPhase1(context, *token, userId);
}

} // namespace tovana

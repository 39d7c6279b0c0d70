/*
 * Carries out the user, handle and bio calls against the backend. A call that sends first gets a
 * usable token from sendableToken, then runs its attempts inside retryRequest, and last maps
 * status and body to a result. Reading, creating, handle and bio calls raise an ApiServiceError
 * with a text for the person; updates and getUserId log the failure and return false or an empty
 * text. Overloads without a token use the stored one and return nothing when there is none.
 */
#include "user_service.h"

#include "api_config.h"
#include "api_error.h"
#include "json_read.h"
#include "log_redaction.h"
#include "network_failure.h"
#include "plain_exception.h"
#include "platform/clock.h"
#include "timezone_helper.h"
#include "token_provider.h"

#include <QLoggingCategory>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcUserService, "tovana.foundation.user")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// What the user record's read makes of a status: a record, none yet (a new
// person), or the gateway giving up on the backend.
enum class UserInfoAnswer { Found, Missing, GatewayTimeout, Other };
// The number in the type is the count of listed statuses and must grow with the list. A status not
// listed, such as 500, falls to Other.
constexpr StatusCases<UserInfoAnswer, 3> kUserInfoAnswers{
    {{{200, UserInfoAnswer::Found}, {404, UserInfoAnswer::Missing}, {504, UserInfoAnswer::GatewayTimeout}}},
    UserInfoAnswer::Other};

// Builds the readable form used in log lines; the requests themselves are given the path and the
// query map separately. The path getUserInfo with user_id u1 becomes getUserInfo?user_id=u1. The
// values are decoded, so this text is not meant for sending.
QString queryText(const QString &path, const ApiBaseService::QueryParams &query)
{
    QUrlQuery q;
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        q.addQueryItem(it.key(), it.value());
    return path + u"?"_s + q.toString(QUrl::FullyDecoded);
}

// Runs a coroutine's body and turns every failure into the person-facing
// error the raising calls promise.
[[noreturn]] void raiseForPerson(ApiBaseService &base, std::exception_ptr failure)
{
    // The captured pointer keeps the original exception alive after the caller's handler has
    // ended, so its message can still be derived here.
    throw ApiServiceError(base.getErrorMessage(failure));
}

} // namespace

QCoro::Task<QString> UserService::sendableToken(Context context, QString token)
{
    // An empty answer means no usable token could be had. Throwing here stops the caller before it
    // sends; callers await this inside their try block, so the failure takes their usual way out.
    const auto valid = co_await _auth.validateAndRefreshToken(context, token);
    if (valid.isEmpty())
        throw PlainException(u"Authentication failed"_s);
    co_return valid;
}

QCoro::Task<HttpResponse> UserService::send(QByteArray method, QString path, QString token,
                                            std::optional<QJsonObject> body, std::optional<QueryParams> query)
{
    // The request function only starts an attempt: each attempt's frame owns
    // its arguments, so nothing outlives the closure the retry loop holds.
    // Named, not a temporary inside the co_await: GCC 12 loses a reference
    // of a capture when a closure converted to std::function is a temporary
    // of a co_await expression.
    const RequestFunction request = [this, method, path, token, body, query] {
        return attempt(method, path, token, body, query);
    };
    // The closure lives in this coroutine's frame until the retries are over. Each attempt reuses
    // the captured token, because validation happens once before the loop and not per attempt.
    co_return co_await retryRequest(request);
}

QCoro::Task<HttpResponse> UserService::attempt(QByteArray method, QString path, QString token,
                                               std::optional<QJsonObject> body, std::optional<QueryParams> query)
{
    // Logging sits in the attempt and not in send, so each retry leaves its own line.
    logRequest(QString::fromLatin1(method), query ? queryText(path, *query) : path, body);
    HttpResponse response;
    // GET uses only the query, while the other methods use only the body. POST passes a missing
    // body on as missing; PUT and PATCH replace it with an empty object. A method other than GET,
    // POST and PUT is sent as PATCH, so a new one needs its own branch.
    if (method == "GET")
        response = co_await makeGetRequest(path, token, query);
    else if (method == "POST")
        response = co_await makePostRequest(path, token, body);
    else if (method == "PUT")
        response = co_await makePutRequest(path, token, body.value_or(QJsonObject{}));
    else
        response = co_await makePatchRequest(path, token, body.value_or(QJsonObject{}));
    // Reached only when the request gave a response; an attempt that throws has its request logged
    // but no answer.
    logResponse(path, response);
    co_return response;
}

// One attempt at reading the record, started anew by the retry loop in getUserRecord. It differs
// from the general attempt in also logging the full address, after redaction.
QCoro::Task<HttpResponse> UserService::userInfoAttempt(QString token, QString userId)
{
    const QString path = QStringLiteral("getUserInfo");
    const QueryParams query{{QStringLiteral("user_id"), userId}};
    qCDebug(lcUserService).noquote() << u"🌐 [UserService] Making request to: "_s
                                            + LogRedaction::url(ApiConfig::urlFor(queryText(path, query)));
    logRequest(u"GET"_s, queryText(path, query));
    const auto response = co_await makeGetRequest(path, token, query);
    logResponse(path, response);
    co_return response;
}

QString UserService::failureText(const HttpResponse &response)
{
    // For a body with the member error set to busy the text is busy; for an object without that
    // member and status 500 it is Error 500. An exception from parsing is not handled here:
    // getUserRecord catches it and words its own text, the other callers let it reach their outer
    // handler.
    const auto json = parseJsonResponse(response.text());
    const auto error = json.value(u"error"_s);
    if (!error.isUndefined() && !error.isNull())
        return JsonRead::textForm(error);
    return u"Error %1"_s.arg(response.statusCode);
}

QCoro::Task<UserModel> UserService::getUserData(Context context, QString userId, QString token)
{
    // getUserRecord has already run the same typed read on this record, so the conversion here
    // does not bring a new failure.
    co_return UserModel::fromJson(co_await getUserRecord(std::move(context), std::move(userId), std::move(token)));
}

QCoro::Task<QJsonObject> UserService::getUserRecord(Context context, QString userId, QString token)
{
    // Holds the failure until the handlers have ended. The successful path returns inside the try
    // block, so raiseForPerson at the end is reached only with this set.
    std::exception_ptr failure;
    try {
        qCDebug(lcUserService).noquote() << u"🔍 [UserService] Getting user data for userId: "_s + userId;
        const auto sendable = co_await sendableToken(context, token);
        // The closure is a named variable for the reason given in send, and it copies the token
        // and user id so that later attempts can use them again.
        const RequestFunction request = [this, sendable, userId] { return userInfoAttempt(sendable, userId); };
        const auto response = co_await retryRequest(request);
        qCDebug(lcUserService).noquote() << u"📡 [UserService] Response status: "_s
                                                + QString::number(response.statusCode);
        if (LogRedaction::bodiesLogged())
            qCDebug(lcUserService).noquote()
                << u"📡 [UserService] Response body: "_s + LogRedaction::body(response.body);

        // The known statuses are settled before the body is looked at, since their texts do not
        // depend on it. The throws below are caught by this function's own handler, which logs
        // them and passes them to raiseForPerson.
        const auto answer = kUserInfoAnswers.of(response.statusCode);
        if (answer == UserInfoAnswer::Found) {
            // The raw object is returned and not the model, so members that UserModel does not
            // know stay available to the caller.
            auto record = parseJsonResponse(response.text());
            // A malformed record fails here, as the typed read would.
            static_cast<void>(UserModel::fromJson(record));
            qCDebug(lcUserService).noquote() << u"✅ [UserService] Successfully got user data"_s;
            co_return record;
        }
        // A missing record is reported as a failure, not as an empty result, so callers of this
        // overload see it as an ApiServiceError.
        if (answer == UserInfoAnswer::Missing) {
            qCDebug(lcUserService).noquote()
                << u"⚠️ [UserService] User not found (404) - this might be a new user"_s;
            throw PlainException(u"User not found - new user registration may be required"_s);
        }
        if (answer == UserInfoAnswer::GatewayTimeout) {
            qCDebug(lcUserService).noquote()
                << u"🏥 [UserService] Backend Gateway Timeout (504) - Infrastructure issue"_s;
            qCDebug(lcUserService).noquote() << u"🔧 [UserService] Backend services may be down or overloaded"_s;
            throw PlainException(u"Backend services temporarily unavailable. Please try again in a moment."_s);
        }
        // Has to come before failureText, which expects JSON. Leading white space is removed
        // first, so a page that starts with blank lines is recognised too.
        if (response.text().trimmed().startsWith(u"<html>"_s)) {
            qCDebug(lcUserService).noquote() << u"🚨 [UserService] Received HTML error page instead of JSON"_s;
            throw PlainException(
                u"Backend infrastructure error (%1). Please try again later."_s.arg(response.statusCode));
        }
        QString text;
        // The inner block separates an unreadable error body from a readable one. With status 502
        // and a body that fails to parse, the text is Backend error (502). Please try again later.
        try {
            text = failureText(response);
        } catch (const std::exception &parse) {
            qCDebug(lcUserService).noquote()
                << u"🚨 [UserService] Failed to parse error response: "_s + NetworkFailure::text(parse);
            text = u"Backend error (%1). Please try again later."_s.arg(response.statusCode);
            // Thrown from the inner handler, so the outer one catches it and the line below that
            // logs an API error is skipped.
            throw PlainException(text);
        }
        qCDebug(lcUserService).noquote() << u"❌ [UserService] API error: "_s + text;
        throw PlainException(text);
    } catch (const std::exception &e) {
        qCDebug(lcUserService).noquote() << u"🚨 [UserService] Exception in getUserData: "_s + NetworkFailure::text(e);
        failure = std::current_exception();
    } catch (...) {
        // Something thrown that is not a std::exception has no text to log, but it is still kept
        // and raised for the person.
        failure = std::current_exception();
    }
    raiseForPerson(*this, failure);
}

// The shared second half of both ways to create a user: the caller chooses path and body, and this
// function adds the token, the retries and the error text.
QCoro::Task<CreateUserModal> UserService::create(Context context, QString path, QJsonObject body, QString token)
{
    std::exception_ptr failure;
    try {
        const auto sendable = co_await sendableToken(context, token);
        // Both creating endpoints are called with PATCH; the method is fixed here and not chosen
        // by the caller.
        const QByteArray method("PATCH");
        const auto response = co_await send(method, path, sendable, body);
        if (kOnlyOk.accepts(response.statusCode))
            co_return CreateUserModal::fromJson(parseJsonResponse(response.text()));
        // Thrown inside the try block on purpose of control flow: the handler below picks it up,
        // so a refused request and a broken connection leave by the same path.
        throw PlainException(failureText(response));
    } catch (...) {
        failure = std::current_exception();
    }
    raiseForPerson(*this, failure);
}

QCoro::Task<CreateUserModal> UserService::createUser(Context context, QString firstName, QString lastName,
                                                     QString token, QString userId)
{
    const CreateUserRequest request{userId, firstName, lastName};
    const QString path = QStringLiteral("createUser");
    // create already raises the person-facing error, so no handler is needed around it.
    co_return co_await create(context, path, request.toJson(), token);
}

QCoro::Task<CreateUserModal> UserService::createUserWithTimezone(Context context, QString firstName, QString lastName,
                                                                 QString token, QString userId)
{
    // Only the time zone lookup is guarded here. The later create call converts its own failures,
    // and wrapping it as well would convert them twice.
    std::exception_ptr failure;
    QString timezone;
    try {
        timezone = co_await TimezoneHelper::getDeviceTimezone();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed lookup ends the call before anything is sent, so no user is created without a time
    // zone.
    if (failure)
        raiseForPerson(*this, failure);
    qCDebug(lcUserService).noquote() << u"📍 [UserService] Creating user with timezone: "_s + timezone;
    QJsonObject body = CreateUserRequest{userId, firstName, lastName}.toJson();
    // The body is the one createUser sends, with this one member added.
    body.insert(u"timezone"_s, timezone);
    const QString path = QStringLiteral("createUserWithTimezone");
    co_return co_await create(context, path, body, token);
}

QCoro::Task<std::optional<CreateUserModal>> UserService::createUserWithTimezone(Context context, QString firstName,
                                                                                QString lastName, QString userId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    // Without a token the time zone is not looked up either, since that happens in the overload
    // called below.
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return co_await createUserWithTimezone(context, firstName, lastName, *token, userId);
}

// Sends a partial user record and reduces the outcome to yes or no. A refused token, a failed
// connection and a status that is not accepted all give false, so the caller cannot tell them
// apart.
QCoro::Task<bool> UserService::update(Context context, QJsonObject body, QString token, QString failureLog)
{
    try {
        const auto sendable = co_await sendableToken(context, token);
        const QByteArray method("PUT");
        const QString path = QStringLiteral("updateUserInfo");
        const auto response = co_await send(method, path, sendable, body);
        // A refusal by status returns false without the failure log; that line is written only for
        // exceptions.
        co_return kOnlyOk.accepts(response.statusCode);
    } catch (const std::exception &e) {
        // The caller's text goes in front of the cause, which tells in the log which kind of
        // update failed.
        qCDebug(lcUserService).noquote() << failureLog + NetworkFailure::text(e);
    }
    co_return false;
}

QCoro::Task<bool> UserService::updateUserSummary(Context context, std::optional<QString> ethnicity,
                                                 std::optional<QString> gender,
                                                 std::optional<QString> pastTherapyExperience,
                                                 std::optional<QString> spiritualAffiliation, QString token,
                                                 QString userId)
{
    QJsonObject body{{u"user_id"_s, userId}};
    // The body already holds user_id and is therefore not empty, so a separate flag records
    // whether a real change was added.
    bool added = false;
    const auto add = [&](const QString &key, const std::optional<QString> &value) {
        // Missing and blank values are left out and the rest are trimmed: a gender of two spaces
        // is not sent, while a value with a space on each side goes out without them. A blank
        // value therefore cannot clear what the backend holds.
        if (value && !value->trimmed().isEmpty()) {
            body.insert(key, value->trimmed());
            added = true;
        }
    };
    add(u"gender"_s, gender);
    add(u"ethnicity"_s, ethnicity);
    add(u"spiritual_affiliation"_s, spiritualAffiliation);
    add(u"past_therapy_experience"_s, pastTherapyExperience);
    // Nothing to change: nothing to send.
    if (!added)
        co_return true;
    const QString failureLog = QStringLiteral("❌ [UserService] Failed to update user summary: ");
    // With a change present, the result is whether the backend accepted it. The early true above
    // means only that there was nothing to do, and it is given without checking the token.
    co_return co_await update(context, body, token, failureLog);
}

QCoro::Task<bool> UserService::updateUserTimezone(Context context, QString timezone, QString token, QString userId)
{
    // The task of update is returned directly. update takes its arguments by value, so its
    // coroutine keeps its own copies after the temporaries here are gone.
    return update(context, QJsonObject{{u"user_id"_s, userId}, {u"timezone"_s, timezone}}, token,
                  u"❌ [UserService] Failed to update user timezone: "_s);
}

QCoro::Task<bool> UserService::setOnboardingCompleted(Context context, QString token, QString userId)
{
    // The time is taken once, before sending, so a retry repeats the same moment. In UTC with
    // milliseconds it reads like 2024-05-01T08:30:00.000Z.
    const auto now = Clock::instance().now().toUTC().toString(Qt::ISODateWithMs);
    return update(
        context,
        QJsonObject{{u"user_id"_s, userId}, {u"onboarding_completed"_s, true}, {u"onboarding_completed_at"_s, now}},
        token, u"❌ [UserService] Failed to set onboarding completed: "_s);
}

QCoro::Task<HandleAvailabilityResult> UserService::checkHandleAvailability(Context context, QString handle,
                                                                           QString token)
{
    std::exception_ptr failure;
    try {
        const auto sendable = co_await sendableToken(context, token);
        const QByteArray method("GET");
        const QString path = QStringLiteral("handle/check");
        const QueryParams query{{QStringLiteral("handle"), handle}};
        // The empty optional fills the body's place so that the query can follow; the handle is
        // sent as a query item.
        const auto response = co_await send(method, path, sendable, std::nullopt, query);
        if (!kOnlyOk.accepts(response.statusCode))
            throw PlainException(failureText(response));
        const auto json = parseJsonResponse(response.text());
        HandleAvailabilityResult result;
        // A missing member or one that is not a boolean counts as not available, so an unclear
        // answer does not offer the handle as free.
        result.available = json.value(u"available"_s).toBool(false);
        result.reason = JsonRead::text(json, u"reason"_s);
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    raiseForPerson(*this, failure);
}

// Expected refusals, namely cooldown, taken and bad format, come back as a result with an error
// text, so the caller can show them beside the input. Other statuses and failures are raised.
QCoro::Task<SetHandleResult> UserService::setHandle(Context context, QString handle, QString token)
{
    std::exception_ptr failure;
    try {
        const auto sendable = co_await sendableToken(context, token);
        const QByteArray method("PATCH");
        const QString path = QStringLiteral("handle/set");
        const QJsonObject body{{QStringLiteral("handle"), handle}};
        const auto response = co_await send(method, path, sendable, body);
        SetHandleResult result;
        switch (response.statusCode) {
        case 200: {
            const auto json = parseJsonResponse(response.text());
            result.success = true;
            // When the answer does not name the handle, the requested one is reported as set.
            result.handle = JsonRead::text(json, u"handle"_s).value_or(handle);
            co_return result;
        }
        case 429: {
            const auto json = parseJsonResponse(response.text());
            result.error = JsonRead::text(json, u"error"_s).value_or(u"Handle change cooldown active"_s);
            // The end of the cooldown is optional: when it is missing, not a text or not a valid
            // ISO date, the result still carries the error text and cooldownEnd stays as it was
            // created.
            const auto end = json.value(u"cooldown_end"_s);
            if (end.isString()) {
                const auto when = QDateTime::fromString(end.toString(), Qt::ISODateWithMs);
                if (when.isValid())
                    result.cooldownEnd = when;
            }
            co_return result;
        }
        // The text is fixed and the body is not read here. isTaken lets the caller recognise this
        // case without comparing texts.
        case 409:
            result.error = u"This username is already taken"_s;
            result.isTaken = true;
            co_return result;
        case 400: {
            const auto json = parseJsonResponse(response.text());
            // The backend's own reason is preferred, and the fixed text steps in only when the
            // answer has none.
            result.error = JsonRead::text(json, u"error"_s).value_or(u"Invalid username format"_s);
            co_return result;
        }
        default:
            // A status of 500 without an error member becomes the text Error 500 and leaves
            // through raiseForPerson.
            throw PlainException(failureText(response));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    raiseForPerson(*this, failure);
}

QCoro::Task<BioGenerationResult> UserService::generateBio(Context context, QString token)
{
    std::exception_ptr failure;
    try {
        const auto sendable = co_await sendableToken(context, token);
        const QByteArray method("POST");
        const QString path = QStringLiteral("user/generateBio");
        // The request has no body; attempt hands the empty optional on to makePostRequest
        // unchanged.
        const auto response = co_await send(method, path, sendable, std::nullopt);
        if (!kOnlyOk.accepts(response.statusCode))
            throw PlainException(failureText(response));
        // Parsing happens inside the try block, so a malformed answer is raised for the person
        // like a failed request.
        co_return BioGenerationResult::fromJson(parseJsonResponse(response.text()));
    } catch (...) {
        failure = std::current_exception();
    }
    raiseForPerson(*this, failure);
}

// Asks the backend which user the token belongs to. The empty text stands for a refusal, an empty
// answer, an answer without the id and a caught failure alike.
QCoro::Task<QString> UserService::getUserId(Context context, QString token)
{
    try {
        const auto sendable = co_await sendableToken(context, token);
        const QByteArray method("GET");
        const QString path = QStringLiteral("getUserId");
        const auto response = co_await send(method, path, sendable, std::nullopt);
        // An accepted status may come with an empty body; that is settled before parsing, so it is
        // not logged as a failure.
        if (!kOnlyOk.accepts(response.statusCode) || response.body.trimmed().isEmpty())
            co_return QString();
        const auto json = parseJsonResponse(response.text());
        co_return JsonRead::text(json, u"user_id"_s).value_or(QString());
    } catch (const std::exception &e) {
        qCDebug(lcUserService).noquote() << u"❌ [UserService] Failed to get user id: "_s + NetworkFailure::text(e);
    }
    co_return QString();
}

QCoro::Task<std::optional<QJsonObject>> UserService::getUserRecord(Context context, QString userId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    // Nothing is returned only for a missing token. A record that the backend does not have is
    // raised by the called overload.
    co_return co_await getUserRecord(context, userId, *token);
}

QCoro::Task<std::optional<HandleAvailabilityResult>> UserService::checkHandleAvailability(Context context,
                                                                                          QString handle)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    // An empty optional says nothing about the handle; callers must not read it as unavailable.
    co_return co_await checkHandleAvailability(context, handle, *token);
}

QCoro::Task<std::optional<SetHandleResult>> UserService::setHandle(Context context, QString handle)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    // The refusals described in the called overload arrive inside the optional, so callers check
    // for a value first and for success second.
    co_return co_await setHandle(context, handle, *token);
}

QCoro::Task<std::optional<BioGenerationResult>> UserService::generateBio(Context context)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    // A failure after this point is raised as an ApiServiceError and not turned into an empty
    // optional.
    co_return co_await generateBio(context, *token);
}

} // namespace tovana

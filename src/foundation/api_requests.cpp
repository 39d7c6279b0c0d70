/*
 * Fetches the chat history, overview and score of past sessions from the backend, and asks for an
 * overview to be regenerated. A request checks the connection with isOnline(), gets a live token
 * from usableToken(), checks the session id where there is one, and is then sent once. The
 * overloads without a token read the stored one through withStoredToken() and call the others. The
 * object may go away during a co_await, so a QPointer on _context tells whether its members may
 * still be used. JSON answers become TovanaScoreData and SessionOverViewModel, which can also be
 * written back to JSON.
 */
#include "api_requests.h"

#include "foundation/api_config.h"
#include "foundation/app_services.h"
#include "foundation/check_connectivity.h"
#include "foundation/json_read.h"
#include "foundation/navigation_requests.h"
#include "foundation/network_failure.h"
#include "foundation/path_segment.h"
#include "foundation/preferences.h"
#include "foundation/request_pipeline.h"
#include "foundation/toast_hub.h"
#include "foundation/token_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPastSessionRequests, "tovana.foundation.pastsessions")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const QString kInvalidSession = u"Invalid session id"_s;

constexpr auto kRecordWording = JsonRead::Wording::Record;

// One try each: a refused or failed request is never repeated.
const RetryPolicy kPastSessionPolicy = RetryPolicy::single();

// The statuses each request counts as success: a read takes only 200, a
// regeneration step also 202 (started in the background).
constexpr StatusTable kPastSessionRead = kOnlyOk;
constexpr StatusTable kRegenerationAccepted{200, 202};

// The first of the two keys that is given (present and not null).
std::optional<QJsonValue> givenValue(const QJsonObject &json, const QString &key)
{
    // Absent and null count alike, which lets SessionOverViewModel::fromJson() fall back to a
    // second key in both cases.
    const auto value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QList<double> numberList(const QJsonValue &value, const QString &key)
{
    // One wrong item rejects the whole list, so no entry is dropped unnoticed; an empty list is
    // accepted. Callers rule out null first, because it would fail this test.
    if (!value.isArray())
        throw RecordTypeError(u"\"%1\" is not a list"_s.arg(key));
    QList<double> numbers;
    for (const auto &item : value.toArray()) {
        if (!item.isDouble())
            throw RecordTypeError(u"\"%1\" holds an item that is not a number"_s.arg(key));
        numbers.append(item.toDouble());
    }
    return numbers;
}

QStringList textList(const QJsonValue &value, const QString &key)
{
    // The same all-or-nothing rule as in numberList(): a number among the texts throws and is not
    // converted.
    if (!value.isArray())
        throw RecordTypeError(u"\"%1\" is not a list"_s.arg(key));
    QStringList texts;
    for (const auto &item : value.toArray()) {
        if (!item.isString())
            throw RecordTypeError(u"\"%1\" holds an item that is not text"_s.arg(key));
        texts.append(item.toString());
    }
    return texts;
}

// The URL of path with the session id as the "session_id" query value.
QUrl sessionQueryUrl(const QString &path, const QString &sessionId)
{
    QUrl url = ApiConfig::urlFor(path);
    // The id is encoded before it is joined, so "a&b" becomes "a%26b" and cannot start a second
    // query item; StrictMode then takes the text as already encoded.
    url.setQuery(u"session_id="_s + QString::fromLatin1(QUrl::toPercentEncoding(sessionId)), QUrl::StrictMode);
    return url;
}

HttpHeaders pastSessionHeaders(const QString &token)
{
    return {{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + token}};
}

QString errorTextOf(const QByteArray &body)
{
    const auto object = JsonRead::bodyObject(body);
    return JsonRead::textForm(object.value(u"error"_s));
}

// request(token) with the stored token (an empty one when none is stored);
// nothing is sent, and T's empty value comes back, when `context` went
// while the token was read.
template<typename T, typename Request>
QCoro::Task<T> withStoredToken(const QObject &context, TokenProvider &tokens, Request request)
{
    // Taken before the first co_await, as context may be destroyed while this coroutine is
    // suspended; the plain reference could not show that.
    QPointer<const QObject> alive(&context);
    const auto token = co_await tokens.storedToken();
    if (!alive)
        co_return T{};
    // request is a by-value parameter, so it and its captures stay in this frame until the call it
    // started has ended.
    auto call = request(token.value_or(QString()));
    co_return co_await std::move(call);
}

} // namespace

TovanaScoreData TovanaScoreData::fromJson(const QJsonObject &json)
{
    TovanaScoreData score;
    score.currentScore = JsonRead::number(json, u"current_score"_s, kRecordWording);
    score.confidence = JsonRead::number(json, u"confidence"_s, kRecordWording);
    score.lastCalculated = JsonRead::text(json, u"last_calculated"_s, kRecordWording);
    score.version = JsonRead::text(json, u"version"_s, kRecordWording);
    score.trend = JsonRead::text(json, u"trend"_s, kRecordWording);
    score.riskLevel = JsonRead::text(json, u"risk_level"_s, kRecordWording);
    score.interpretation = JsonRead::text(json, u"interpretation"_s, kRecordWording);
    return score;
}

QJsonObject TovanaScoreData::toJson() const
{
    // The key names match those in fromJson(); change both together, or a written record can no
    // longer be read back in full.
    return {{u"current_score"_s, JsonRead::orNull(currentScore)},
            {u"confidence"_s, JsonRead::orNull(confidence)},
            {u"last_calculated"_s, JsonRead::orNull(lastCalculated)},
            {u"version"_s, JsonRead::orNull(version)},
            {u"trend"_s, JsonRead::orNull(trend)},
            {u"risk_level"_s, JsonRead::orNull(riskLevel)},
            {u"interpretation"_s, JsonRead::orNull(interpretation)}};
}

SessionOverViewModel SessionOverViewModel::fromJson(const QJsonObject &json)
{
    SessionOverViewModel overview;
    // A given "session_duration" is taken as it is; otherwise minutes are turned into seconds, so
    // a "duration_minutes" of 25 gives 1500.
    if (givenValue(json, u"session_duration"_s))
        overview.sessionDuration = JsonRead::number(json, u"session_duration"_s, kRecordWording);
    else if (const auto minutes = JsonRead::number(json, u"duration_minutes"_s, kRecordWording))
        overview.sessionDuration = *minutes * 60;

    // A single "sentiment_score" of 0.4 becomes the list {0.4}, so one field serves both forms of
    // the answer.
    if (const auto scores = givenValue(json, u"sentiment_scores"_s))
        overview.sentimentScores = numberList(*scores, u"sentiment_scores"_s);
    else if (const auto score = JsonRead::number(json, u"sentiment_score"_s, kRecordWording))
        overview.sentimentScores = {*score};

    if (const auto times = givenValue(json, u"timestamps"_s))
        overview.timestamps = numberList(*times, u"timestamps"_s);
    overview.totalMessages = JsonRead::integer(json, u"total_messages"_s);
    overview.message = JsonRead::text(json, u"message"_s, kRecordWording);

    // An empty "session_summary" list counts as given, so "brief" is not looked at then.
    if (const auto summary = givenValue(json, u"session_summary"_s))
        overview.sessionSummary = textList(*summary, u"session_summary"_s);
    else if (const auto brief = givenValue(json, u"brief"_s))
        overview.sessionSummary = textList(*brief, u"brief"_s);

    // Falls back to "outcome" and ends as an empty text when neither key yields one.
    if (const auto takeaways = JsonRead::text(json, u"takeaways"_s, kRecordWording))
        overview.takeaways = *takeaways;
    else
        overview.takeaways = JsonRead::text(json, u"outcome"_s, kRecordWording).value_or(QString());

    if (const auto score = JsonRead::object(json, u"tovana_score"_s))
        overview.tovanaScore = TovanaScoreData::fromJson(*score);
    overview.startTime = JsonRead::text(json, u"start_time"_s, kRecordWording);
    overview.endTime = JsonRead::text(json, u"end_time"_s, kRecordWording);
    return overview;
}

QJsonObject SessionOverViewModel::toJson() const
{
    // Writes the main key names and none of the fallbacks: the duration goes out as
    // "session_duration", which fromJson() reads back without multiplying by 60. The message is
    // left out.
    QJsonObject json;
    json.insert(u"session_duration"_s, JsonRead::orNull(sessionDuration));
    QJsonArray scores;
    for (const double value : sentimentScores)
        scores.append(value);
    json.insert(u"sentiment_scores"_s, scores);
    QJsonArray times;
    for (const double value : timestamps)
        times.append(value);
    json.insert(u"timestamps"_s, times);
    json.insert(u"total_messages"_s, JsonRead::orNull(totalMessages));
    json.insert(u"session_summary"_s, QJsonArray::fromStringList(sessionSummary));
    json.insert(u"takeaways"_s, takeaways);
    // Both branches are made a QJsonValue because the conditional operator needs one common type.
    json.insert(u"tovana_score"_s, tovanaScore ? QJsonValue(tovanaScore->toJson()) : QJsonValue(QJsonValue::Null));
    json.insert(u"start_time"_s, JsonRead::orNull(startTime));
    json.insert(u"end_time"_s, JsonRead::orNull(endTime));
    return json;
}

SessionOverViewModel SessionOverViewModel::failure(const QString &message)
{
    // The other fields keep their defaults, so the message is what marks the failure. Callers pass
    // an empty one when the device is offline or the object has gone.
    SessionOverViewModel overview;
    overview.message = message;
    return overview;
}

ApiRequests::ApiRequests(AppServices &services)
    : _services(services)
{
}

bool ApiRequests::isTokenExpired(const QString &token) const
{
    return _services.tokenProvider().isExpired(token);
}

QCoro::Task<QString> ApiRequests::createNewToken()
{
    // A refresh that throws a std::exception and one that gives no token both end as an empty
    // string, so callers have one thing to test.
    try {
        auto refreshing = _services.tokenProvider().refresh();
        const QString token = co_await std::move(refreshing);
        if (token.isEmpty()) {
            qCInfo(lcPastSessionRequests) << "User is not signed in - cannot refresh token";
            co_return QString();
        }
        qCInfo(lcPastSessionRequests) << "Token recreated successfully";
        co_return token;
    } catch (const std::exception &e) {
        qCWarning(lcPastSessionRequests).noquote() << u"Failed to refresh token: "_s + QString::fromUtf8(e.what());
    }
    co_return QString();
}

void ApiRequests::navigateToAuthScreen()
{
    NavigationRequests::instance().requestSignIn();
}

QCoro::Task<QString> ApiRequests::usableToken(QString token)
{
    // A token that has not expired comes back unchanged. An empty result is the sign for callers
    // to open the sign-in screen.
    if (!isTokenExpired(token))
        co_return token;
    auto renewing = createNewToken();
    co_return co_await std::move(renewing);
}

QCoro::Task<bool> ApiRequests::isOnline()
{
    // Requests go with their screen, which may close while one is out: the
    // rest of a request then belongs to nobody, so it ends as if offline.
    QPointer<QObject> alive(&_context);
    const bool online = co_await CheckConnectivity::isNetworkConnected();
    // Tested before toast(), which goes through a member of this object.
    if (!alive)
        co_return false;
    if (online)
        co_return true;
    toast(kNoInternet);
    co_return false;
}

void ApiRequests::toast(const QString &message)
{
    _services.toastHub().showToast(message);
}

QString ApiRequests::failureText(std::exception_ptr failure)
{
    // The pointer must hold an exception, since rethrowing a null one is undefined. Handlers go
    // from the particular to the general because the first match wins.
    try {
        std::rethrow_exception(failure);
    } catch (const SocketException &) {
        // The socket's own description is replaced by a general text, while the handlers below for
        // HTTP and format failures pass theirs on.
        return u"Something went wrong please try again later."_s;
    } catch (const HttpException &e) {
        return e.message();
    } catch (const NetworkFailureException &e) {
        // Time-outs and client failures of the HTTP layer.
        return e.message();
    } catch (const FormatException &e) {
        return e.message();
    } catch (const RecordTypeError &e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        return u"An unknown error occurred: "_s + QString::fromUtf8(e.what());
    } catch (...) {
        return u"An unknown error occurred: unknown"_s;
    }
}

QCoro::Task<ChatHistoryReply> ApiRequests::getChatHistory(QString sessionId, QString token)
{
    // When offline, isOnline() has already shown the toast, so the reply stays at its defaults.
    if (!co_await isOnline())
        co_return ChatHistoryReply{};
    // The pointer inside isOnline() covered that call alone; this one covers the token refresh,
    // which can suspend again.
    QPointer<QObject> alive(&_context);
    const QString bearer = co_await usableToken(token);
    if (!alive)
        co_return ChatHistoryReply{};
    if (bearer.isEmpty()) {
        // No token could be had, so the person is sent to sign in. The error text of the reply
        // stays empty because the toast gives the reason.
        navigateToAuthScreen();
        toast(kSessionExpired);
        co_return ChatHistoryReply{u"false"_s, QString(), {}};
    }
    // An unfit id ends here with an error text, before a request is built from it.
    if (!PathSegment::isSafe(sessionId))
        co_return ChatHistoryReply{u"false"_s, kInvalidSession, {}};
    std::exception_ptr failure;
    // The body is decoded inside the try as well, so a failure there also ends as a "false" reply
    // with a text and not as an exception for the caller.
    try {
        ApiRequest request{"GET", sessionQueryUrl(u"/getChatHistory"_s, sessionId), pastSessionHeaders(bearer), {}};
        auto sending = RequestPipeline::send(std::move(request), kPastSessionPolicy);
        const auto response = co_await std::move(sending);
        if (kPastSessionRead.accepts(response.statusCode))
            co_return ChatHistoryReply{u"true"_s, QString(), JsonRead::bodyObject(response.body)};
        co_return ChatHistoryReply{u"false"_s, errorTextOf(response.body), {}};
    } catch (...) {
        failure = std::current_exception();
    }
    co_return ChatHistoryReply{u"false"_s, failureText(failure), {}};
}

QCoro::Task<SessionOverViewModel> ApiRequests::getSessionOverview(QString sessionId, QString token)
{
    if (!co_await isOnline())
        co_return SessionOverViewModel::failure(QString());
    QPointer<QObject> alive(&_context);
    const QString bearer = co_await usableToken(token);
    if (!alive)
        co_return SessionOverViewModel::failure(QString());
    if (bearer.isEmpty()) {
        navigateToAuthScreen();
        co_return SessionOverViewModel::failure(u"Token Expired"_s);
    }
    if (!PathSegment::isSafe(sessionId))
        co_return SessionOverViewModel::failure(kInvalidSession);
    ApiRequest request{"GET", sessionQueryUrl(u"/getSessionOverview"_s, sessionId), pastSessionHeaders(bearer), {}};
    // There is no try here: a failed send or a record with a wrong type is raised to the caller,
    // where getChatHistory() would turn it into a reply. After the await the code uses locals and
    // no members.
    auto sending = RequestPipeline::send(std::move(request), kPastSessionPolicy);
    const auto response = co_await std::move(sending);
    if (kPastSessionRead.accepts(response.statusCode))
        co_return SessionOverViewModel::fromJson(JsonRead::bodyObject(response.body));
    co_return SessionOverViewModel::failure(errorTextOf(response.body));
}

QCoro::Task<SessionOverViewModel> ApiRequests::getSessionOverviewWithScore(QString sessionId, QString token)
{
    if (!co_await isOnline())
        co_return SessionOverViewModel::failure(QString());
    auto reading = getSessionOverview(sessionId, token);
    QPointer<QObject> alive(&_context);
    auto overview = co_await std::move(reading);
    // A non-empty message stops the score from being asked for. alive is tested first because the
    // preferences are reached through a member.
    if (alive && overview.message.value_or(QString()).isEmpty()) {
        // The user id is not sent with the score request; having one is the condition for making
        // it.
        const auto userId = co_await _services.preferences().getUserId();
        if (alive && !userId.value_or(QString()).isEmpty()) {
            auto scoring = getTovanaScore(token);
            // The result replaces the score parsed from the overview, also when it is nothing. The
            // token goes in as it came, since getTovanaScore() tests its expiry again.
            overview.tovanaScore = co_await std::move(scoring);
        }
    }
    co_return overview;
}

QCoro::Task<std::optional<TovanaScoreData>> ApiRequests::getTovanaScore(QString token)
{
    if (!co_await isOnline())
        co_return std::nullopt;
    QPointer<QObject> alive(&_context);
    const QString bearer = co_await usableToken(token);
    if (!alive)
        co_return std::nullopt;
    if (bearer.isEmpty()) {
        navigateToAuthScreen();
        co_return std::nullopt;
    }
    // A refused answer and a std::exception are logged and end as no score, so
    // getSessionOverviewWithScore() can still return its overview.
    try {
        ApiRequest request{"GET", ApiConfig::urlFor(u"/my-score"_s), pastSessionHeaders(bearer), {}};
        auto sending = RequestPipeline::send(std::move(request), kPastSessionPolicy);
        const auto response = co_await std::move(sending);
        if (kPastSessionRead.accepts(response.statusCode))
            co_return TovanaScoreData::fromJson(JsonRead::bodyObject(response.body));
        qCWarning(lcPastSessionRequests).noquote()
            << u"Tovana Score API error: %1 - %2"_s.arg(response.statusCode).arg(QString::fromUtf8(response.body));
    } catch (const std::exception &e) {
        qCWarning(lcPastSessionRequests).noquote() << u"Error fetching Tovana Score: "_s + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ApiRequests::refreshSessionOverview(QString sessionId, QString token)
{
    if (!co_await isOnline())
        co_return false;
    QPointer<QObject> alive(&_context);
    const auto userId = co_await _services.preferences().getUserId();
    // Without a user id the method stops before it renews a token or sends a request.
    if (!alive || userId.value_or(QString()).isEmpty())
        co_return false;
    const QString bearer = co_await usableToken(token);
    if (!alive)
        co_return false;
    if (bearer.isEmpty()) {
        navigateToAuthScreen();
        toast(kSessionExpired);
        co_return false;
    }
    // The id becomes part of the path in the two POST requests, so it has to be encoded as one
    // segment; when encode() gives nothing, the refresh ends here.
    const auto segment = PathSegment::encode(sessionId);
    if (!segment)
        co_return false;

    // Each step: true when the backend took it (or, for the read, answered).
    const auto step = [bearer](QByteArray method, QUrl url, std::optional<QByteArray> body,
                               StatusTable accepted) -> QCoro::Task<bool> {
        // The captured bearer lives in the lambda object and not in this coroutine's frame, so
        // step must outlive each call. It does, as a local of the outer coroutine, which awaits
        // each call before it ends.
        try {
            ApiRequest request{std::move(method), std::move(url), pastSessionHeaders(bearer), std::move(body)};
            auto sending = RequestPipeline::send(std::move(request), kPastSessionPolicy);
            const auto response = co_await std::move(sending);
            co_return accepted.accepts(response.statusCode);
        } catch (const std::exception &e) {
            qCInfo(lcPastSessionRequests).noquote()
                << u"Overview regeneration step failed: "_s + QString::fromUtf8(e.what());
        }
        co_return false;
    };
    // From here on no member is used, so the steps need no test of alive between them. The body is
    // the compact text {"force_regenerate":true}.
    const QByteArray summaryBody =
        QJsonDocument(QJsonObject{{u"force_regenerate"_s, true}}).toJson(QJsonDocument::Compact);
    const bool summary = co_await step("POST", ApiConfig::urlFor(u"/background/generate-summary/"_s + *segment),
                                       summaryBody, kRegenerationAccepted);
    // Sent whatever the summary step gave, and not before that step has ended.
    const bool analytics = co_await step("POST", ApiConfig::urlFor(u"/background/update-analytics/"_s + *segment),
                                         std::nullopt, kRegenerationAccepted);
    // One accepted step is enough. With neither accepted the plain read below decides, and a 200
    // from it still makes the result true.
    if (summary || analytics)
        co_return true;
    // Takes the raw id because sessionQueryUrl() encodes it itself; passing *segment would encode
    // it twice.
    co_return co_await step("GET", sessionQueryUrl(u"/getSessionOverview"_s, sessionId), std::nullopt,
                            kPastSessionRead);
}

QCoro::Task<ChatHistoryReply> ApiRequests::getChatHistory(QString sessionId)
{
    // This function is no coroutine and its sessionId ends on return, so the lambda keeps a copy.
    // The captured this is used after the token read, once _context is known to be alive.
    return withStoredToken<ChatHistoryReply>(
        _context, _services.tokenProvider(),
        [this, sessionId](const QString &token) { return getChatHistory(sessionId, token); });
}

QCoro::Task<SessionOverViewModel> ApiRequests::getSessionOverviewWithScore(QString sessionId)
{
    // If _context goes during the token read, the caller gets a default model, which has no
    // failure message set.
    return withStoredToken<SessionOverViewModel>(
        _context, _services.tokenProvider(),
        [this, sessionId](const QString &token) { return getSessionOverviewWithScore(sessionId, token); });
}

QCoro::Task<bool> ApiRequests::refreshSessionOverview(QString sessionId)
{
    // Here T is bool, so false stands both for a refresh that did not succeed and for a _context
    // that went during the token read.
    return withStoredToken<bool>(_context, _services.tokenProvider(), [this, sessionId](const QString &token) {
        return refreshSessionOverview(sessionId, token);
    });
}

} // namespace tovana

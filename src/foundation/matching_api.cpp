/*
 * Sends the matching requests and reduces each outcome to a plain value. The token becomes an
 * Authorization header, sendMatchingRequest makes the single try, and the status is checked before
 * the body is read. Exceptions from sending or reading are caught in the method that asked, logged
 * at debug level and turned into its empty result. Callers therefore cannot tell a refused request
 * from a failed one.
 */
#include "matching_api.h"

#include "api_error.h"
#include "env_config.h"
#include "json_read.h"
#include "network_failure.h"
#include "ordered_json.h"
#include "request_pipeline.h"
#include "token_provider.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMatchingApi, "tovana.foundation.matching")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const auto kSignalsPath = u"/profile/onboarding-signals"_s;

QUrl address(const QString &path)
{
    return QUrl(EnvConfig::backendOrigin() + path);
}

HttpHeaders bearer(const QString &token)
{
    return {{u"Authorization"_s, u"Bearer "_s + token}};
}

// One try, no time limit of its own.
QCoro::Task<HttpResponse> sendMatchingRequest(QByteArray method, QString path, HttpHeaders headers,
                                              std::optional<QByteArray> body = std::nullopt)
{
    // This passes on the task of sendOnce without being a coroutine itself; its arguments are
    // taken by value and moved into the request, so nothing refers back to the caller's strings.
    return RequestPipeline::sendOnce({std::move(method), address(path), std::move(headers), std::move(body)});
}

// These endpoints answer with their content only under 200; any other
// status, a 2xx among them, is no answer.
bool answeredWithContent(const HttpResponse &response)
{
    return kOnlyOk.accepts(response.statusCode);
}

} // namespace

QCoro::Task<QMap<QString, QString>> MatchingApi::getOnboardingSignals(QString token)
{
    // Declared outside the try block so that the handler and the final return can reach it.
    QMap<QString, QString> signalMap;
    try {
        const auto response = co_await sendMatchingRequest("GET", kSignalsPath, bearer(token));
        if (!answeredWithContent(response))
            co_return signalMap;
        const auto object = JsonRead::bodyObject(response.body);
        // Null is handled apart from textForm and becomes an empty string, so the key stays in the
        // map and differs from a signal that was not sent.
        for (auto it = object.begin(); it != object.end(); ++it)
            signalMap.insert(it.key(), it.value().isNull() ? QString() : JsonRead::textForm(it.value()));
    } catch (const std::exception &error) {
        qCDebug(lcMatchingApi).noquote() << u"MatchingApi.getOnboardingSignals error: "_s
                                                + QString::fromUtf8(error.what());
        // An exception part way through the loop would otherwise leave some signals in place, and
        // a partial map would look like a complete answer.
        signalMap.clear();
    }
    co_return signalMap;
}

QCoro::Task<bool> MatchingApi::updateOnboardingSignals(OnboardingSignalsUpdate update, QString token)
{
    // A list of pairs keeps the members in the order they are added, which a QJsonObject would
    // not, as it sorts its keys.
    QList<QPair<QString, QJsonValue>> body;
    const auto add = [&body](const QString &key, const std::optional<QString> &value) {
        // Absent and empty are treated alike. With only lifeStage set, the body holds the single
        // member life_stage; with "" in all four, it stays empty and no request is made.
        if (value && !value->isEmpty())
            body.append({key, *value});
    };
    add(u"vibe_preference"_s, update.vibePreference);
    add(u"life_stage"_s, update.lifeStage);
    add(u"faith_journey"_s, update.faithJourney);
    add(u"denomination"_s, update.denomination);
    if (body.isEmpty())
        co_return true;

    try {
        auto headers = bearer(token);
        headers.append({u"Content-Type"_s, u"application/json"_s});
        const auto response = co_await sendMatchingRequest("POST", kSignalsPath, headers, orderedJsonObject(body));
        // A status other than 200 gives false here without a log line; only an exception is
        // logged.
        co_return answeredWithContent(response);
    } catch (const std::exception &error) {
        qCDebug(lcMatchingApi).noquote() << u"MatchingApi.updateOnboardingSignals error: "_s
                                                + QString::fromUtf8(error.what());
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> MatchingApi::getHeartText(QString token)
{
    try {
        const auto response = co_await sendMatchingRequest("GET", u"/heart"_s, bearer(token));
        if (!answeredWithContent(response))
            co_return std::nullopt;
        const auto text = JsonRead::text(JsonRead::bodyObject(response.body), u"text"_s);
        // An empty text counts as none, so a caller that receives a value can show it without a
        // further check.
        if (!text || text->isEmpty())
            co_return std::nullopt;
        co_return text;
    } catch (const std::exception &error) {
        qCDebug(lcMatchingApi).noquote() << u"MatchingApi.getHeartText error: "_s + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<QMap<QString, QString>> MatchingApi::getOnboardingSignals()
{
    const auto token = co_await TokenProvider::instance().storedToken();
    // The check precedes the call because the other overload would send "Bearer " with nothing
    // after it.
    if (!token || token->isEmpty())
        co_return {};
    co_return co_await getOnboardingSignals(*token);
}

} // namespace tovana

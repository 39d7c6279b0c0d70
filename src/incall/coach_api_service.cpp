/*
 * Talks to the coach backend over HTTP. A tip request waits for the answer and throws when there
 * is none to use, while listening events go out in the background and leave their failures in the
 * log. Both encode their JSON body first and pass the finished bytes to makeEncodedPostRequest.
 */
#include "coach_api_service.h"

#include "foundation/api_error.h"
#include "foundation/ordered_json.h"
#include "platform/detach.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcCoachApi, "tovana.incall.coach.api")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// The coach's bodies keep their keys in the order written here.
using CoachBody = QList<QPair<QString, QJsonValue>>;

QByteArray tipBody(const std::optional<QString> &sessionId, const QString &transcript)
{
    CoachBody body{{u"transcript"_s, transcript}};
    // Without a session the key is left out instead of being sent as null.
    if (sessionId)
        body.append({u"session_id"_s, *sessionId});
    return orderedJsonObject(body);
}

QJsonObject tipAnswer(const HttpResponse &response)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
    // The status is judged before the parse result, so an error page still reports its code: a 502
    // with an HTML body gives "HTTP 502", while a 400 with {"message": "too short"} gives "too
    // short".
    if (!kOnlyOk.accepts(response.statusCode)) {
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            throw std::runtime_error("Failed to get tip: HTTP " + std::to_string(response.statusCode));
        const QJsonObject body = doc.object();
        // toString() is empty for a missing or non-string value, which moves the search on to the
        // next key.
        QString reason = body.value(u"error"_s).toString();
        if (reason.isEmpty())
            reason = body.value(u"message"_s).toString();
        if (reason.isEmpty())
            reason = u"unknown_error"_s;
        throw std::runtime_error("Failed to get tip: " + reason.toStdString());
    }
    // An array is valid JSON but is refused too, since the caller is promised an object.
    if (response.body.trimmed().startsWith('<') || !doc.isObject())
        throw std::runtime_error("the tip answer is not a JSON object");
    return doc.object();
}

// The client holds no state, so the event carries its own: it may outlive
// the caller.
QCoro::Task<> sendEvent(QByteArray body, QString token)
{
    // No caller waits for this task, so a failure ends here as a warning.
    try {
        CoachApiService api;
        co_await api.makeEncodedPostRequest(QStringLiteral("/coach/event"), token, body);
    } catch (const std::exception &error) {
        qCWarning(lcCoachApi).noquote() << QStringLiteral("🎯 [CoachService] Failed to report event: ")
                                        << QString::fromUtf8(error.what());
    }
}

} // namespace

QCoro::Task<QJsonObject> CoachApiService::getTip(std::optional<QString> sessionId, QString token, QString transcript)
{
    // The parameters are taken by value and the body is a local, so they stay alive in the
    // coroutine while the request is pending.
    const QByteArray body = tipBody(sessionId, transcript);
    const HttpResponse response = co_await makeEncodedPostRequest(QStringLiteral("/coach/getTip"), token, body);
    co_return tipAnswer(response);
}

void CoachApiService::reportListeningStarted(std::optional<QString> sessionId, QString token)
{
    CoachBody body{{u"event"_s, u"listening_started"_s}};
    if (sessionId)
        body.append({u"session_id"_s, *sessionId});
    _reportEvent(orderedJsonObject(body), token);
}

void CoachApiService::reportListeningStopped(std::optional<QString> sessionId, QString token,
                                             std::optional<qint64> durationSeconds)
{
    CoachBody body{{u"event"_s, u"listening_stopped"_s}};
    if (sessionId)
        body.append({u"session_id"_s, *sessionId});
    // A duration of 0 is still sent; only an absent one leaves the key out.
    if (durationSeconds)
        body.append({u"duration_seconds"_s, *durationSeconds});
    _reportEvent(orderedJsonObject(body), token);
}

void CoachApiService::_reportEvent(QByteArray body, QString token)
{
    detach(sendEvent(std::move(body), std::move(token)), lcCoachApi());
}

} // namespace tovana

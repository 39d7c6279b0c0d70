/*
 * Runs one background attempt to get a handle: it checks when the last attempt was made, fetches
 * the user's record, and asks the backend for a handle only if the record has none but holds at
 * least one name. The time stored under kLastAttemptKey links the attempts. It is written before
 * the network is used and removed only after a successful generation, so the other outcomes leave
 * the throttle running. Bad statuses and standard exceptions end as analytics events instead of
 * reaching the caller.
 */
#include "handle_auto_generator.h"

#include "foundation/api_error.h"
#include "signin_analytics.h"
#include "signin_logging.h"

#include "foundation/env_config.h"
#include "foundation/preferences.h"
#include "foundation/request_pipeline.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Carries no zone offset. Qt::ISODateWithMs in attempt reads such a text as local time, so the
// writing format and the reading format have to be changed together.
const QString kDateFormat = u"yyyy-MM-ddTHH:mm:ss.zzz"_s;

// Uses the same Clock as the elapsed-time check, so a replaced clock governs both sides of the
// throttle.
QString localNowText()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()).toLocalTime().toString(kDateFormat);
}

HttpHeaders headersFor(const QString &token)
{
    return {{u"Authorization"_s, u"Bearer "_s + token}, {u"Content-Type"_s, u"application/json"_s}};
}

// An absent or null field counts as empty, but a value of another type throws, which attempt
// reports as a failure with the field's name in the reason.
QString textFieldOf(const QJsonObject &object, const QString &key)
{
    const auto value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw std::invalid_argument(key.toStdString() + " is not a text");
    return value.toString();
}

// Each request is tried once within the limit; the throttle sets when the
// whole attempt may run again.
const RetryPolicy kRetryPolicy = RetryPolicy::single(HandleAutoGenerator::kRequestTimeoutMs);

// The arguments are taken by value because the coroutine's frame must own them while it is
// suspended; references could outlive the caller's objects.
QCoro::Task<HttpResponse> sendOnce(QByteArray method, QUrl url, QString token,
                                   std::optional<QByteArray> body = std::nullopt)
{
    const ApiRequest request{std::move(method), std::move(url), headersFor(token), std::move(body)};
    auto sending = RequestPipeline::send(request, kRetryPolicy);
    auto response = co_await std::move(sending);
    co_return response;
}

// Both endpoints answer with what the step needs only under 200; the status
// of any other answer is the failure's reason.
bool answered(const HttpResponse &response)
{
    return kOnlyOk.accepts(response.statusCode);
}

int gInFlight = 0;

// Ties the count to a scope: it drops on each co_return, on an exception, and when a suspended
// coroutine is destroyed. A copy would decrement twice, hence no copying or moving.
struct InFlight
{
    InFlight() { ++gInFlight; }
    ~InFlight() { --gInFlight; }
    Q_DISABLE_COPY_MOVE(InFlight)
};

} // namespace

int HandleAutoGenerator::inFlight()
{
    return gInFlight;
}

QCoro::Task<> HandleAutoGenerator::attempt(QString userId, QString token)
{
    // Declared first and outside the try block, so it is released last, after the catch block has
    // reported its event.
    const InFlight running;
    auto &preferences = Preferences::instance();
    const QString key = QString::fromLatin1(kLastAttemptKey);
    try {
        // Nothing suspends between this read and the write of the new time below, so a second
        // attempt on the same thread cannot slip through the check in between.
        const auto last = preferences.getString(key);
        if (last && !last->isEmpty()) {
            const auto stored = QDateTime::fromString(*last, Qt::ISODateWithMs);
            // A time that cannot be read no longer throttles: left as it is it
            // would stop every later attempt.
            if (stored.isValid()) {
                const qint64 elapsed = Clock::instance().nowMs() - stored.toMSecsSinceEpoch();
                // With a limit of 300000 ms, an attempt after 299999 ms is skipped and one after
                // exactly 300000 ms runs.
                if (elapsed < kThrottleMs) {
                    qCDebug(lcSignIn).noquote() << u"[HandleAutoGen] Throttled"_s;
                    trackSignInEvent(u"handle_autogen_skipped_throttled"_s);
                    co_return;
                }
            }
        }
        // Written before the first request, so an attempt started while this
        // one waits for the network is throttled.
        preferences.setString(key, localNowText());

        // The id is percent-encoded so that it stays one query value: "a&b" is sent as "a%26b"
        // instead of starting a second parameter.
        const QUrl userUrl(EnvConfig::backendOrigin() + u"/getUserInfo?user_id="_s
                           + QString::fromLatin1(QUrl::toPercentEncoding(userId)));
        auto getting = sendOnce(QByteArrayLiteral("GET"), userUrl, token);
        const auto user = co_await std::move(getting);
        // A 404 gives the reason "get_user_info_404". The stored time remains, so a failed fetch
        // also waits out the throttle.
        if (!answered(user)) {
            trackSignInEvent(u"handle_autogen_failed"_s, {{u"reason"_s, u"get_user_info_%1"_s.arg(user.statusCode)}});
            co_return;
        }
        QJsonParseError parseError;
        const auto document = QJsonDocument::fromJson(user.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            throw std::invalid_argument("FormatException: the user record is not a JSON object");
        const auto record = document.object();
        if (!textFieldOf(record, u"handle"_s).isEmpty()) {
            trackSignInEvent(u"handle_autogen_skipped_exists"_s);
            co_return;
        }
        const auto firstName = textFieldOf(record, u"first_name"_s);
        const auto lastName = textFieldOf(record, u"last_name"_s);
        // One name is enough; the missing one is then sent as an empty text.
        if (firstName.isEmpty() && lastName.isEmpty()) {
            trackSignInEvent(u"handle_autogen_skipped_no_name"_s);
            co_return;
        }

        trackSignInEvent(u"handle_autogen_started"_s);
        QJsonObject body;
        body.insert(u"first_name"_s, firstName);
        body.insert(u"last_name"_s, lastName);
        const QUrl generateUrl(EnvConfig::backendOrigin() + u"/handle/auto-generate"_s);
        auto posting = sendOnce(QByteArrayLiteral("POST"), generateUrl, token,
                                QJsonDocument(body).toJson(QJsonDocument::Compact));
        const auto generated = co_await std::move(posting);
        if (answered(generated)) {
            // The body serves only the debug line. Success is decided by the status, so an
            // unreadable answer still counts and merely logs an empty handle.
            const auto answer = QJsonDocument::fromJson(generated.body).object();
            qCDebug(lcSignIn).noquote() << u"[HandleAutoGen] Generated handle "_s
                                               + answer.value(u"handle"_s).toString();
            trackSignInEvent(u"handle_autogen_succeeded"_s);
            // With the time gone the next attempt is not throttled and reads the user's record
            // again.
            preferences.remove(key);
        } else {
            trackSignInEvent(u"handle_autogen_failed"_s,
                             {{u"reason"_s, u"auto_generate_%1"_s.arg(generated.statusCode)}});
        }
    } catch (const std::exception &e) {
        // Keeps the event property short: only the first 100 characters of the exception text are
        // sent.
        const auto reason = QString::fromUtf8(e.what()).left(100);
        qCDebug(lcSignIn).noquote() << u"[HandleAutoGen] Failed: "_s + reason;
        trackSignInEvent(u"handle_autogen_failed"_s, {{u"reason"_s, reason}});
    }
}

} // namespace tovana

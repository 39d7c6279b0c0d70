#include "handle_auto_generator.h"

#include "signin_logging.h"

#include "foundation/env_config.h"
#include "foundation/http_transport.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

const QString kDateFormat = u"yyyy-MM-ddTHH:mm:ss.zzz"_s;

QString localNowText()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()).toLocalTime().toString(kDateFormat);
}

HttpHeaders headersFor(const QString &token)
{
    return {{u"Authorization"_s, u"Bearer "_s + token}, {u"Content-Type"_s, u"application/json"_s}};
}

QString textOf(const QJsonObject &object, const QString &key)
{
    const auto value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw std::invalid_argument(key.toStdString() + " is not a text");
    return value.toString();
}

void track(const QString &event, const QVariantMap &properties = {})
{
    MixpanelAnalyticsService::instance().track(event, properties);
}

} // namespace

QCoro::Task<> HandleAutoGenerator::attempt(QString userId, QString token)
{
    auto &preferences = Preferences::instance();
    const QString key = QString::fromLatin1(kLastAttemptKey);
    try {
        const auto last = preferences.getString(key);
        if (last && !last->isEmpty()) {
            const auto stored = QDateTime::fromString(*last, Qt::ISODateWithMs);
            // A time that cannot be read no longer throttles: left as it is it
            // would stop every later attempt.
            if (stored.isValid()) {
                const qint64 elapsed = Clock::instance().nowMs() - stored.toMSecsSinceEpoch();
                if (elapsed < kThrottleMs) {
                    qCDebug(lcSignIn).noquote() << u"[HandleAutoGen] Throttled"_s;
                    track(u"handle_autogen_skipped_throttled"_s);
                    co_return;
                }
            }
        }
        // Written before the first request, so an attempt started while this
        // one waits for the network is throttled.
        preferences.setString(key, localNowText());

        const QUrl userUrl(EnvConfig::backendOrigin() + u"/getUserInfo?user_id="_s
                           + QString::fromLatin1(QUrl::toPercentEncoding(userId)));
        auto getting = HttpTransport::send(QByteArrayLiteral("GET"), userUrl, headersFor(token), std::nullopt,
                                           kRequestTimeoutMs);
        const auto user = co_await std::move(getting);
        if (user.statusCode != 200) {
            track(u"handle_autogen_failed"_s, {{u"reason"_s, u"get_user_info_%1"_s.arg(user.statusCode)}});
            co_return;
        }
        QJsonParseError parseError;
        const auto document = QJsonDocument::fromJson(user.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            throw std::invalid_argument("FormatException: the user record is not a JSON object");
        const auto record = document.object();
        if (!textOf(record, u"handle"_s).isEmpty()) {
            track(u"handle_autogen_skipped_exists"_s);
            co_return;
        }
        const auto firstName = textOf(record, u"first_name"_s);
        const auto lastName = textOf(record, u"last_name"_s);
        if (firstName.isEmpty() && lastName.isEmpty()) {
            track(u"handle_autogen_skipped_no_name"_s);
            co_return;
        }

        track(u"handle_autogen_started"_s);
        QJsonObject body;
        body.insert(u"first_name"_s, firstName);
        body.insert(u"last_name"_s, lastName);
        const QUrl generateUrl(EnvConfig::backendOrigin() + u"/handle/auto-generate"_s);
        auto posting = HttpTransport::send(QByteArrayLiteral("POST"), generateUrl, headersFor(token),
                                           QJsonDocument(body).toJson(QJsonDocument::Compact), kRequestTimeoutMs);
        const auto generated = co_await std::move(posting);
        if (generated.statusCode == 200) {
            const auto answer = QJsonDocument::fromJson(generated.body).object();
            qCDebug(lcSignIn).noquote() << u"[HandleAutoGen] Generated handle "_s
                                                + answer.value(u"handle"_s).toString();
            track(u"handle_autogen_succeeded"_s);
            preferences.remove(key);
        } else {
            track(u"handle_autogen_failed"_s, {{u"reason"_s, u"auto_generate_%1"_s.arg(generated.statusCode)}});
        }
    } catch (const std::exception &e) {
        const auto reason = QString::fromUtf8(e.what()).left(100);
        qCDebug(lcSignIn).noquote() << u"[HandleAutoGen] Failed: "_s + reason;
        track(u"handle_autogen_failed"_s, {{u"reason"_s, reason}});
    }
}

} // namespace tovana

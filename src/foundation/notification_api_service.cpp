/*
 * Builds the JSON bodies for notification preferences and device registration and sends them
 * through the get, put and post of BaseApiService. The bodies come from static functions that need
 * neither token nor network. The overloads without a token argument look up the stored one and
 * hand it to the overloads that send. The userId goes into the log line, not into the path or the
 * body.
 */
#include "notification_api_service.h"

#include "token_provider.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotificationApi, "tovana.foundation.notifications")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// A null value counts as left out and takes the fallback, while false and 0 are kept as real
// choices.
QJsonValue valueOr(const QVariantMap &preferences, const QString &key, const QJsonValue &fallback)
{
    const auto value = preferences.value(key);
    if (!value.isValid() || value.isNull())
        return fallback;
    return QJsonValue::fromVariant(value);
}
} // namespace

// The record is always complete, so an update is no partial change. A map holding only
// weekly_insights false also sends session_reminders true and min_days_between 2, so callers must
// pass the settings they want kept. Keys other than these seven are dropped.
QJsonObject NotificationApiService::preferenceRecord(const QVariantMap &preferences)
{
    QJsonObject record;
    record.insert(u"session_reminders"_s, valueOr(preferences, u"session_reminders"_s, true));
    record.insert(u"weekly_insights"_s, valueOr(preferences, u"weekly_insights"_s, true));
    record.insert(u"important_updates"_s, valueOr(preferences, u"important_updates"_s, true));
    record.insert(u"min_days_between"_s, valueOr(preferences, u"min_days_between"_s, 2));
    record.insert(u"has_seen_notification_screen"_s, valueOr(preferences, u"has_seen_notification_screen"_s, false));
    // Without a value the key is still sent, holding an explicit null.
    record.insert(u"notification_skipped_at"_s,
                  valueOr(preferences, u"notification_skipped_at"_s, QJsonValue(QJsonValue::Null)));
    record.insert(u"notifications_enabled"_s, valueOr(preferences, u"notifications_enabled"_s, false));
    return record;
}

QJsonObject NotificationApiService::registrationBody(const std::optional<QString> &deviceId, const QString &deviceToken)
{
    QJsonObject body;
    body.insert(u"deviceToken"_s, deviceToken);
    body.insert(u"platform"_s, u"android"_s);
    // Without an id the key is left out altogether, not sent as null.
    if (deviceId)
        body.insert(u"device_id"_s, *deviceId);
    return body;
}

// The strings are taken by value so that they live in the coroutine's frame; references could
// dangle while the request is pending.
QCoro::Task<ApiResponse<QJsonObject>> NotificationApiService::getNotificationPreferences(QString token, QString userId)
{
    qCDebug(lcNotificationApi).noquote()
        << u"⚙️ NotificationApiService: Getting notification preferences for user "_s + userId;
    const Converter<QJsonObject> converter = wholeObject;
    auto request = get<QJsonObject>(u"notifications/preferences"_s, converter, token);
    co_return co_await std::move(request);
}

QCoro::Task<ApiResponse<QJsonObject>> NotificationApiService::updateNotificationPreferences(QVariantMap preferences,
                                                                                            QString token,
                                                                                            QString userId)
{
    qCDebug(lcNotificationApi).noquote()
        << u"⚙️ NotificationApiService: Updating notification preferences for user "_s + userId;
    const Converter<QJsonObject> converter = wholeObject;
    const QJsonValue body = preferenceRecord(preferences);
    auto request = put<QJsonObject>(u"notifications/preferences"_s, body, converter, token);
    co_return co_await std::move(request);
}

// The last three parameters are all QString, so a swapped pair still compiles. deviceToken goes
// into the body, while token is handed to post.
QCoro::Task<ApiResponse<QJsonObject>> NotificationApiService::registerPushToken(std::optional<QString> deviceId,
                                                                                QString deviceToken, QString token,
                                                                                QString userId)
{
    qCDebug(lcNotificationApi).noquote() << u"📱 NotificationApiService: Registering device token for user "_s + userId;
    const Converter<QJsonObject> converter = wholeObject;
    const QJsonValue body = registrationBody(deviceId, deviceToken);
    auto request = post<QJsonObject>(u"notifications/register"_s, body, converter, token);
    co_return co_await std::move(request);
}

QCoro::Task<std::optional<ApiResponse<QJsonObject>>> NotificationApiService::getNotificationPreferences(QString userId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    // Passing two strings picks the overload that sends, and the token has to come first.
    co_return co_await getNotificationPreferences(*token, userId);
}

QCoro::Task<std::optional<ApiResponse<QJsonObject>>> NotificationApiService::updateNotificationPreferences(
    QVariantMap preferences, QString userId)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    co_return co_await updateNotificationPreferences(preferences, *token, userId);
}

} // namespace tovana

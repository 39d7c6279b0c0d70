#pragma once

#include "foundation/base_api_service.h"

#include <QVariantMap>

namespace tovana {

// The backend's notification preferences and device registration.
class NotificationApiService : public BaseApiService
{
public:
    QCoro::Task<ApiResponse<QJsonObject>> getNotificationPreferences(QString token, QString userId);
    // Sends all seven preference keys; a key the caller left out takes its default.
    QCoro::Task<ApiResponse<QJsonObject>> updateNotificationPreferences(QVariantMap preferences, QString token,
                                                                        QString userId);
    // The two above with the stored token: nothing, and nothing sent, when
    // no token is stored.
    QCoro::Task<std::optional<ApiResponse<QJsonObject>>> getNotificationPreferences(QString userId);
    QCoro::Task<std::optional<ApiResponse<QJsonObject>>> updateNotificationPreferences(QVariantMap preferences,
                                                                                       QString userId);
    QCoro::Task<ApiResponse<QJsonObject>> registerPushToken(std::optional<QString> deviceId, QString deviceToken,
                                                            QString token, QString userId);

    [[nodiscard]] static QJsonObject preferenceRecord(const QVariantMap &preferences);
    [[nodiscard]] static QJsonObject registrationBody(const std::optional<QString> &deviceId,
                                                      const QString &deviceToken);
};

} // namespace tovana

#pragma once

#include "notification_api_service.h"

#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovana {

// The local-notifications facility. The desktop never shows or schedules
// one; initialising it only wires its log lines.
class NotificationService
{
public:
    static NotificationService &instance();
    QCoro::Task<> init();
};

// Push messaging, the notification permission, device registration and the
// person's notification preferences on the backend, and the notification-tap
// callbacks the root installs. On the desktop push never starts: there is no
// device token and the permission request answers false.
class EnhancedNotificationService
{
public:
    static EnhancedNotificationService &instance();
    // A fresh service with empty callbacks (tests).
    static void resetForTesting();

    QCoro::Task<> initialize();
    QCoro::Task<> initializeFirebaseMessaging();
    QCoro::Task<std::optional<bool>> requestPermissions();
    QCoro::Task<std::optional<QString>> getDeviceToken();
    // Whether the platform grants the notification permission.
    QCoro::Task<bool> areNotificationsEnabled();
    QCoro::Task<bool> registerDevice();
    QCoro::Task<bool> updatePreferences(QVariantMap preferences);

    // The backend client the service sends with; none means not attached.
    void setApiService(std::shared_ptr<NotificationApiService> api) { _apiService = std::move(api); }

    // The notification-tap callbacks; empty until the root fills them.
    static inline std::function<void(QString channel, QString senderId, QString senderName)> onDirectMessageTap;
    static inline std::function<void(QString partyId)> onPartyInviteTap;
    static inline std::function<void()> onFriendRequestTap;
    static inline std::function<void(QString userId)> onFriendAcceptedTap;
    static inline std::function<void(QString screen)> onEngagementTap;
    static inline std::function<void(QString callerId, QString callerName)> onMissedCallTap;
    static inline std::function<void()> onSurgeTap;

private:
    EnhancedNotificationService();

    std::shared_ptr<NotificationApiService> _apiService;
};

// Fills the seven notification-tap callbacks: each opens its screen on top
// of the app's navigator, and does nothing while there is none.
void installNotificationTapCallbacks();

} // namespace tovana

#pragma once

#include "foundation/notification_api_service.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tovana {

// The local-notifications facility. The desktop never shows or schedules
// one; initialising it only wires its log lines.
class NotificationService : public QObject
{
    Q_OBJECT
public:
    static NotificationService &instance();
    QCoro::Task<> init();
};

// Push messaging, the notification permission, device registration and the
// person's notification preferences on the backend, and the notification-tap
// signals the root connects. On the desktop push never starts: there is no
// device token and the permission request answers false.
class EnhancedNotificationService : public QObject
{
    Q_OBJECT
public:
    static EnhancedNotificationService &instance();
    // A fresh service with nothing connected (tests).
    static void resetForTesting();

    QCoro::Task<> initialize();
    QCoro::Task<> initializeFirebaseMessaging();
    QCoro::Task<std::optional<bool>> requestPermissions();
    QCoro::Task<std::optional<QString>> getDeviceToken();
    // Whether the platform grants the notification permission.
    QCoro::Task<bool> areNotificationsEnabled();
    QCoro::Task<bool> registerDevice();
    QCoro::Task<bool> updatePreferences(QVariantMap preferences);

    // Whether a direct-message notification of this channel (its id or ARN)
    // may be shown: not while the signed-in person has muted the
    // conversation. Whatever presents one asks here first.
    QCoro::Task<bool> shouldShowDirectMessage(QString channel);

    // The backend client the service sends with; none means not attached.
    void setApiService(std::shared_ptr<NotificationApiService> api) { _apiService = std::move(api); }

Q_SIGNALS:
    // The person tapped a notification of this kind.
    void directMessageTapped(const QString &channel, const QString &senderId, const QString &senderName);
    void partyInviteTapped(const QString &partyId);
    void friendRequestTapped();
    void friendAcceptedTapped(const QString &userId);
    void engagementTapped(const QString &screen);
    void missedCallTapped(const QString &callerId, const QString &callerName);
    void surgeTapped();

private:
    EnhancedNotificationService();

    // What a backend call needs: the person's id, their token and the
    // client. Nothing (with the reason logged) when any of them is missing.
    struct Session
    {
        QString userId;
        QString token;
        std::shared_ptr<NotificationApiService> api;
    };
    QCoro::Task<std::optional<Session>> session();

    std::shared_ptr<NotificationApiService> _apiService;
};

// Connects the seven notification taps for as long as context lives: each
// opens its screen on top of the app's navigator, and does nothing while
// there is none.
void installNotificationTapCallbacks(QObject *context);

} // namespace tovana

#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// Notification settings: the main switch follows the platform's permission
// (turning it on asks for it and registers the device); the three kinds live
// in the settings store and, while notifications are on, on the backend.
class NotificationSettingsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY changed)
    Q_PROPERTY(bool sessionReminders READ sessionReminders NOTIFY changed)
    Q_PROPERTY(bool weeklyInsights READ weeklyInsights NOTIFY changed)
    Q_PROPERTY(bool importantUpdates READ importantUpdates NOTIFY changed)
public:
    // What the switch answers on a desktop, which shows no notifications.
    static inline const QString kNotShownHere = QStringLiteral(
        "Notifications aren't available in the desktop app: this computer won't show them.");

    explicit NotificationSettingsController(QObject *parent = nullptr);

    Q_INVOKABLE void start();
    Q_INVOKABLE void toggleNotifications(bool value);
    // key: "notification_session_reminders", "notification_weekly_insights"
    // or "notification_important_updates".
    Q_INVOKABLE void updatePreference(const QString &key, bool value);

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool notificationsEnabled() const { return _notificationsEnabled; }
    [[nodiscard]] bool sessionReminders() const { return _sessionReminders; }
    [[nodiscard]] bool weeklyInsights() const { return _weeklyInsights; }
    [[nodiscard]] bool importantUpdates() const { return _importantUpdates; }

    QCoro::Task<> loadSettings();
    QCoro::Task<> enableNotifications();
    QCoro::Task<> runUpdatePreference(QString key, bool value);
    // The seven-key record to send: the backend's current values with this
    // screen's three kinds over them.
    QCoro::Task<QVariantMap> currentPreferenceRecord();

Q_SIGNALS:
    void changed();

private:
    void _trackToggle(bool enabled, const QString &setting);

    bool _isLoading = true;
    bool _notificationsEnabled = false;
    bool _sessionReminders = true;
    bool _weeklyInsights = true;
    bool _importantUpdates = true;
    bool _started = false;
};

} // namespace tovana

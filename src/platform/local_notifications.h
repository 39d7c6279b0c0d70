#pragma once

#include <QObject>
#include <QString>

namespace tovana {

// Local notifications as the desktop has them: initialising succeeds and
// nothing is ever shown or scheduled, so neither signal fires here.
class LocalNotifications : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString androidSmallIcon;
        bool requestAlertPermission = true;
        bool requestSoundPermission = true;
        bool requestBadgePermission = true;
    };

    static LocalNotifications &instance();

    static bool initialize(const Settings &settings);
    // The time-zone data notifications are scheduled against.
    static void loadTimeZoneDatabase();
    [[nodiscard]] static int initializeCount();

Q_SIGNALS:
    // A notification arrived while the app was in front.
    void foregroundReceived(int id, const QString &title, const QString &body, const QString &payload);
    void tapped(const QString &payload);

private:
    LocalNotifications() = default;

    int _initializeCount = 0;
};

} // namespace tovana

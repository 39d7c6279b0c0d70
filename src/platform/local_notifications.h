#pragma once

#include <QString>

#include <functional>

namespace tovana {

// Local notifications as the desktop has them: initialising succeeds and
// nothing is ever shown or scheduled.
class LocalNotifications
{
public:
    struct Settings
    {
        QString androidSmallIcon;
        bool requestAlertPermission = true;
        bool requestSoundPermission = true;
        bool requestBadgePermission = true;
        std::function<void(int id, QString title, QString body, QString payload)> onForegroundReceipt;
        std::function<void(QString payload)> onTap;
    };

    static bool initialize(const Settings &settings);
    // The time-zone data notifications are scheduled against.
    static void loadTimeZoneDatabase();
    [[nodiscard]] static int initializeCount();
};

} // namespace tovana

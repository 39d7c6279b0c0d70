/*
 * Loads the notification switches, changes them and announces every change through the one signal
 * changed(). start() begins the load; after it, toggleNotifications() and updatePreference()
 * change the fields and leave the slow part to a detached coroutine. A changed kind is written to
 * Preferences first and goes to the backend only while _notificationsEnabled is true. The object
 * may be destroyed while a coroutine waits, so loading and enabling check a QPointer before they
 * touch the fields again.
 */
#include "notification_settings_controller.h"

#include "design/tv_snack_bar.h"
#include "enhanced_notification_service.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/detach.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcNotificationSettings, "tovana.shell.notifications.settings")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// These names are both the storage keys and the keys updatePreference() accepts; renaming one
// would lose the choices already saved under it.
const QString kSessionReminders = u"notification_session_reminders"_s;
const QString kWeeklyInsights = u"notification_weekly_insights"_s;
const QString kImportantUpdates = u"notification_important_updates"_s;
} // namespace

NotificationSettingsController::NotificationSettingsController(QObject *parent)
    : QObject(parent)
{
}

void NotificationSettingsController::start()
{
    // Only the first call loads; later calls leave the fields and the loading state alone.
    if (_started)
        return;
    _started = true;
    detach(loadSettings(), lcNotificationSettings());
}

QCoro::Task<> NotificationSettingsController::loadSettings()
{
    QPointer<NotificationSettingsController> self(this);
    try {
        auto &service = EnhancedNotificationService::instance();
        co_await service.initialize();
        const bool enabled = co_await service.areNotificationsEnabled();
        // The object may be gone after a wait, so no member is written before this check. No wait
        // follows inside the try block, so one check covers all four fields.
        if (!self)
            co_return;
        _notificationsEnabled = enabled;
        auto &preferences = Preferences::instance();
        // A kind that was never saved counts as on.
        _sessionReminders = preferences.getBool(kSessionReminders).value_or(true);
        _weeklyInsights = preferences.getBool(kWeeklyInsights).value_or(true);
        _importantUpdates = preferences.getBool(kImportantUpdates).value_or(true);
    } catch (const std::exception &error) {
        qCDebug(lcNotificationSettings).noquote()
            << u"Error loading notification settings: "_s + QString::fromUtf8(error.what());
    }
    // Also reached after an exception, which can arrive once the object is gone, hence the second
    // check. After a failure the fields not yet read keep their values, and loading still ends.
    if (!self)
        co_return;
    _isLoading = false;
    Q_EMIT changed();
}

void NotificationSettingsController::_trackToggle(bool enabled, const QString &setting)
{
    QVariantMap properties;
    properties.insert(u"enabled"_s, enabled);
    properties.insert(u"setting"_s, setting);
    properties.insert(u"source"_s, u"notification_settings"_s);
    MixpanelAnalyticsService::instance().track(u"notification_toggle_changed"_s, properties);
}

void NotificationSettingsController::toggleNotifications(bool value)
{
    // Sent before the outcome is known, so the event records what was asked for even if enabling
    // then fails.
    _trackToggle(value, u"main_toggle"_s);
    if (value) {
        detach(enableNotifications(), lcNotificationSettings());
        return;
    }
    // Turning off waits for no answer: the field, the stored flag and the message change at once.
    _notificationsEnabled = false;
    Preferences::instance().setBool(u"notifications_enabled"_s, false);
    Q_EMIT changed();
    TvSnackBar::instance().success(u"Notifications disabled"_s);
}

// Goes through permission, device token and registration in that order, each needed for the next.
// The switch turns on only after registerDevice() succeeds; an earlier end leaves it as it was and
// shows an error.
QCoro::Task<> NotificationSettingsController::enableNotifications()
{
    QPointer<NotificationSettingsController> self(this);
    _isLoading = true;
    Q_EMIT changed();
    try {
        auto &service = EnhancedNotificationService::instance();
        co_await service.initialize();
        const auto answer = co_await service.requestPermissions();
        // The answer has three states: an absent one is logged as null, then treated as a refusal
        // by value_or(false).
        qCDebug(lcNotificationSettings).noquote()
            << u"🔔 Permission result: "_s + (answer ? (*answer ? u"true"_s : u"false"_s) : u"null"_s);
        if (!answer.value_or(false)) {
            // The desktop has no notification permission to grant: there is
            // nothing in its settings to enable.
            TvSnackBar::instance().error(kNotShownHere);
        } else {
            const auto deviceToken = co_await service.getDeviceToken();
            if (!deviceToken) {
                TvSnackBar::instance().error(u"Token not ready yet. Please try again in a moment."_s);
            } else if (co_await service.registerDevice()) {
                // Registration counts even if the screen has closed meanwhile, so only the field
                // needs the check; the message goes through the shared snack bar.
                if (self)
                    _notificationsEnabled = true;
                TvSnackBar::instance().success(u"Notifications enabled successfully!"_s);
            } else {
                TvSnackBar::instance().error(u"Failed to register device. Please try again."_s);
            }
        }
    } catch (const std::exception &error) {
        TvSnackBar::instance().error(u"Error enabling notifications: "_s + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    _isLoading = false;
    Q_EMIT changed();
}

void NotificationSettingsController::updatePreference(const QString &key, bool value)
{
    // The field must change before the coroutine starts, because currentPreferenceRecord() builds
    // its record from the fields. An unknown key ends here: nothing is stored, tracked or sent.
    if (key == kSessionReminders)
        _sessionReminders = value;
    else if (key == kWeeklyInsights)
        _weeklyInsights = value;
    else if (key == kImportantUpdates)
        _importantUpdates = value;
    else
        return;
    Q_EMIT changed();
    detach(runUpdatePreference(key, value), lcNotificationSettings());
}

QCoro::Task<QVariantMap> NotificationSettingsController::currentPreferenceRecord()
{
    auto &preferences = Preferences::instance();
    // Read before waiting: the screen may close while the request runs.
    const bool enabled = _notificationsEnabled;
    QVariantMap kinds;
    kinds.insert(u"session_reminders"_s, _sessionReminders);
    kinds.insert(u"weekly_insights"_s, _weeklyInsights);
    kinds.insert(u"important_updates"_s, _importantUpdates);
    // What the backend holds now, so one change never resets the other keys.
    QVariantMap record;
    const auto userId = co_await preferences.getUserId();
    if (userId && !userId->isEmpty()) {
        NotificationApiService api;
        auto request = api.getNotificationPreferences(*userId);
        const auto current = co_await std::move(request);
        if (current && current->isSuccess() && current->data())
            record = current->data()->toVariantMap();
    }
    // Without a user id or a successful answer the record is still empty here, and local values
    // fill in. A value the backend did send is kept.
    if (!record.contains(u"has_seen_notification_screen"_s))
        record.insert(u"has_seen_notification_screen"_s,
                      preferences.getBool(u"has_seen_notification_screen"_s).value_or(false));
    if (!record.contains(u"notifications_enabled"_s))
        record.insert(u"notifications_enabled"_s, enabled);
    // Inserted last so this screen wins: weekly_insights true on the backend but false here is
    // sent as false.
    record.insert(kinds);
    co_return record;
}

// The key is taken by value because a reference could outlive the caller's string once the
// coroutine waits.
QCoro::Task<> NotificationSettingsController::runUpdatePreference(QString key, bool value)
{
    QPointer<NotificationSettingsController> self(this);
    Preferences::instance().setBool(key, value);
    // Drops the 13 characters of the prefix, so "notification_weekly_insights" is tracked as
    // "weekly_insights".
    _trackToggle(value, key.mid(QStringLiteral("notification_").size()));
    // While notifications are off, the choice stays in Preferences alone.
    if (!_notificationsEnabled)
        co_return;
    try {
        const auto record = co_await currentPreferenceRecord();
        co_await EnhancedNotificationService::instance().updatePreferences(record);
    } catch (const std::exception &error) {
        // A failed update is only logged; the stored choice and the field keep the new value.
        qCDebug(lcNotificationSettings).noquote()
            << u"Error updating backend preferences: "_s + QString::fromUtf8(error.what());
    }
}

} // namespace tovana

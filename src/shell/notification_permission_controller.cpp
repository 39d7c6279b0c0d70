/*
 * Runs the screen that asks for the notification permission and turns the choice into stored
 * flags, analytics events, signals and a backend update. start() records the visit and times the
 * preview; runEnable() and runSkip() are the two ways onward. Both store the permission flags
 * locally before they contact the backend, and both lead to navigateToMainScreen(), except that a
 * denial waits for acknowledgeDenied(). The screen may close during an await, so signals,
 * analytics and navigation that come after one are guarded by a QPointer.
 */
#include "notification_permission_controller.h"

#include "app_navigator.h"
#include "enhanced_notification_service.h"
#include "foundation/app_localizations.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/haptics.h"
#include "platform/push_messaging.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPermissionScreen, "tovana.shell.notifications.permission")

using namespace Qt::StringLiterals;

namespace tovana {

NotificationPermissionController::NotificationPermissionController(QObject *parent)
    : QObject(parent)
{
}

void NotificationPermissionController::setFromOnboarding(bool value)
{
    if (_fromOnboarding == value)
        return;
    _fromOnboarding = value;
    Q_EMIT fromOnboardingChanged();
}

QString NotificationPermissionController::text(const QString &key) const
{
    return lookupAppLocalizations(AppLocalizations::resolveLanguage(QLocale().name()))->text(key);
}

void NotificationPermissionController::_setLoading(bool loading)
{
    if (_isLoading == loading)
        return;
    _isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void NotificationPermissionController::_track(const QString &event, QVariantMap properties)
{
    // Inserted last, so it replaces a "from_onboarding" entry the caller may have passed.
    properties.insert(u"from_onboarding"_s, _fromOnboarding);
    MixpanelAnalyticsService::instance().track(event, properties);
}

void NotificationPermissionController::start()
{
    // Further calls do nothing, so the visit is tracked once and only one pair of preview timers
    // runs.
    if (_started)
        return;
    _started = true;
    QVariantMap properties;
    properties.insert(u"from_onboarding"_s, _fromOnboarding);
    MixpanelAnalyticsService::instance().trackScreen(u"notification_permission"_s, properties);

    // Push messaging never started here, so looking up its options fails.
    try {
        if (!PushMessaging::isInitialized())
            (void)PushOptions::currentPlatform();
    } catch (const std::exception &error) {
        qCDebug(lcPermissionScreen).noquote()
            << u"Error checking existing permissions: "_s + QString::fromUtf8(error.what());
    }

    // The hide timer is armed only when the preview appears, so it stays up for kPreviewShownMs
    // counted from then, not from start().
    Clock::instance().singleShot(kPreviewDelayMs, this, [this] {
        Haptics::light();
        _showPreview = true;
        Q_EMIT showPreviewChanged();
        Clock::instance().singleShot(kPreviewShownMs, this, [this] {
            _showPreview = false;
            Q_EMIT showPreviewChanged();
        });
    });
}

void NotificationPermissionController::enableNotifications()
{
    // runEnable() sets the flag before its first await, and QCoro runs it up to there at once, so
    // a second press already finds it set.
    if (_isLoading)
        return;
    detach(runEnable(), lcPermissionScreen());
}

void NotificationPermissionController::skipNotifications()
{
    detach(runSkip(), lcPermissionScreen());
}

void NotificationPermissionController::acknowledgeDenied()
{
    // The denied branch of runEnable() only emits permissionDenied() and stays on the screen; this
    // call is what moves on.
    detach(navigateToMainScreen(), lcPermissionScreen());
}

// Sends nothing without a user id. Failures are only logged, so the callers carry on to the main
// screen whether or not the backend was reached.
QCoro::Task<> NotificationPermissionController::_sendPreferences(QVariantMap preferences)
{
    try {
        const auto userId = co_await Preferences::instance().getUserId();
        if (!userId || userId->isEmpty())
            co_return;
        // A local client lives in the coroutine frame and so lasts until the reply has been
        // handled.
        NotificationApiService api;
        auto request = api.updateNotificationPreferences(preferences, *userId);
        const auto sent = co_await std::move(request);
        // No response at all; an unsuccessful response is the separate case below.
        if (!sent)
            co_return;
        const auto &response = *sent;
        if (!response.isSuccess())
            qCDebug(lcPermissionScreen).noquote()
                << u"Error updating backend notification preferences: "_s + response.errorMessage().value_or(QString());
    } catch (const std::exception &error) {
        qCDebug(lcPermissionScreen).noquote()
            << u"Error updating backend notification preferences: "_s + QString::fromUtf8(error.what());
    }
}

QCoro::Task<> NotificationPermissionController::runEnable()
{
    QPointer<NotificationPermissionController> self(this);
    _setLoading(true);
    try {
        _track(u"notification_permission_requested"_s);
        auto &service = EnhancedNotificationService::instance();
        co_await service.initialize();
        const auto answer = co_await service.requestPermissions();
        auto &preferences = Preferences::instance();
        // An empty answer counts as a refusal.
        if (!answer.value_or(false)) {
            if (self)
                _track(u"notification_permission_denied"_s);
            // Stored without looking at self: the refusal must be remembered even if the screen
            // has closed meanwhile.
            preferences.saveNotificationPermissionAsked();
            preferences.saveNotificationEnabled(false);
            preferences.setBool(u"has_seen_notification_screen"_s, true);
            if (self)
                Q_EMIT permissionDenied();
        } else {
            co_await Clock::instance().sleep(1000);
            // Has its own handler so that a messaging failure does not reach the outer one, which
            // would report an error and skip saving the granted permission.
            try {
                co_await service.initializeFirebaseMessaging();
            } catch (const std::exception &error) {
                qCDebug(lcPermissionScreen).noquote() << QString::fromUtf8(error.what());
            }
            preferences.saveNotificationPermissionAsked();
            preferences.saveNotificationEnabled(true);
            QVariantMap granted;
            granted.insert(u"session_reminders"_s, true);
            granted.insert(u"weekly_insights"_s, true);
            granted.insert(u"important_updates"_s, true);
            granted.insert(u"min_days_between"_s, 2);
            granted.insert(u"has_seen_notification_screen"_s, true);
            granted.insert(u"notifications_enabled"_s, true);
            co_await _sendPreferences(granted);
            // The local settings use camel-case keys, unlike the map sent to the backend, so the
            // two maps are not interchangeable.
            QVariantMap defaults;
            for (const auto &key :
                 {u"notificationsEnabled"_s, u"sessionReminders"_s, u"progressAlerts"_s, u"personalInsights"_s})
                defaults.insert(key, true);
            Preferences::setUserPreferences(defaults);
            if (self) {
                _track(u"notification_permission_granted"_s);
                Haptics::medium();
                Q_EMIT notificationsEnabled(text(u"notifications_enabled_success"_s));
            }
            // The success signal has gone out already; the pause gives its message 1.5 seconds
            // before the page changes.
            co_await Clock::instance().sleep(1500);
            if (self)
                co_await navigateToMainScreen();
        }
    } catch (const std::exception &error) {
        if (self) {
            QVariantMap properties;
            properties.insert(u"error"_s, QString::fromUtf8(error.what()));
            _track(u"notification_permission_error"_s, properties);
            Q_EMIT enableFailed(text(u"error_enabling_notifications"_s));
            // Detached because C++ does not allow co_await inside a catch handler. An error still
            // takes the person onward instead of holding them on this screen.
            detach(navigateToMainScreen(), lcPermissionScreen());
        }
    }
    // Reached from the granted, denied and error branches alike, so the button cannot stay blocked
    // while the screen lives.
    if (self)
        _setLoading(false);
}

QCoro::Task<> NotificationPermissionController::runSkip()
{
    QPointer<NotificationPermissionController> self(this);
    _track(u"notification_permission_skipped"_s);
    auto &preferences = Preferences::instance();
    // Saved before the backend call, so the choice is kept even when sending fails.
    preferences.saveNotificationPermissionAsked();
    preferences.saveNotificationEnabled(false);
    QVariantMap skipped;
    skipped.insert(u"session_reminders"_s, false);
    skipped.insert(u"weekly_insights"_s, false);
    skipped.insert(u"important_updates"_s, false);
    // Thirty days after a skip, against two when notifications are enabled.
    skipped.insert(u"min_days_between"_s, 30);
    skipped.insert(u"has_seen_notification_screen"_s, true);
    // Qt writes local times without a UTC offset in this format, so the text alone does not tell
    // the time zone.
    skipped.insert(u"notification_skipped_at"_s, Clock::instance().now().toLocalTime().toString(Qt::ISODateWithMs));
    skipped.insert(u"notifications_enabled"_s, false);
    co_await _sendPreferences(skipped);
    if (self)
        co_await navigateToMainScreen();
}

QCoro::Task<> NotificationPermissionController::navigateToMainScreen()
{
    // Set before the page change, so the flag is stored even if that change destroys the
    // controller.
    Preferences::instance().setBool(u"has_seen_notification_screen"_s, true);
    AppNavigator::instance().pushAndRemoveUntil(u"ChatHomeWrapper"_s);
    co_return;
}

} // namespace tovana

/*
 * Prepares local notifications and push messaging, sends the device registration and the
 * notification preferences to the backend, and turns notification taps into page changes.
 * registerDevice() and updatePreferences() first await session(), which gathers the user id, the
 * access token and the client, and they stop with false when it comes back empty. Failures that
 * arrive as std::exception end in a log line and a false or empty result, so callers test the
 * answer instead of catching. The tap callbacks hang on the service instance that is current when
 * they are installed, so a service put in place by resetForTesting() has none until they are
 * installed again.
 */
#include "enhanced_notification_service.h"

#include "app_navigator.h"
#include "foundation/device_fingerprint_service.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/token_provider.h"
#include "platform/local_notifications.h"
#include "platform/push_messaging.h"
#include "platform/runtime_permissions.h"
#include "platform/service_parts.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotifications, "tovana.shell.notifications")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
void logNotification(const QString &line)
{
    // noquote() keeps QDebug from wrapping the line in quotes and escaping characters inside it.
    qCDebug(lcNotifications).noquote() << line;
}
} // namespace

NotificationService &NotificationService::instance()
{
    return ServiceParts::current().get<NotificationService>(
        [] { return std::unique_ptr<NotificationService>(new NotificationService()); });
}

QCoro::Task<> NotificationService::init()
{
    LocalNotifications::loadTimeZoneDatabase();
    LocalNotifications::Settings settings;
    settings.androidSmallIcon = u"@mipmap/ic_launcher"_s;
    auto &notifications = LocalNotifications::instance();
    // Set up once however often init runs, so each notification is logged once.
    disconnect(&notifications, nullptr, this, nullptr);
    // The four parts are joined into one line: id 7, title "Hi", body "Yo" and payload "x" are
    // logged as "7, Hi, Yo, x".
    connect(&notifications, &LocalNotifications::foregroundReceived, this,
            [](int id, const QString &title, const QString &body, const QString &payload) {
                logNotification(u"Local notification received: "_s
                                + QStringList{QString::number(id), title, body, payload}.join(u", "_s));
            });
    connect(&notifications, &LocalNotifications::tapped, this,
            [](const QString &payload) { logNotification(u"Notification clicked: "_s + payload); });
    // Comes after the connections, so a signal emitted during initialisation already finds its
    // handlers.
    LocalNotifications::initialize(settings);
    // Nothing is awaited here; co_return is what makes the function a coroutine. QCoro tasks start
    // at once, so the work is done by the time the caller holds the task.
    co_return;
}

EnhancedNotificationService::EnhancedNotificationService()
    // Attached from the start: the registration and preference calls then
    // reach the backend whenever their other conditions hold.
    : _apiService(std::make_shared<NotificationApiService>())
{
}

EnhancedNotificationService &EnhancedNotificationService::instance()
{
    // The constructor is private, so std::make_unique could not call it. The lambda can, because
    // it is written inside a member function.
    return ServiceParts::current().get<EnhancedNotificationService>(
        [] { return std::unique_ptr<EnhancedNotificationService>(new EnhancedNotificationService()); });
}

void EnhancedNotificationService::resetForTesting()
{
    ServiceParts::current().set(std::shared_ptr<EnhancedNotificationService>(new EnhancedNotificationService));
}

// Starts push messaging unless it already runs. An exception from the options lookup or from the
// start is logged and swallowed, so the task completes normally either way; a caller that needs to
// know the outcome has to ask PushMessaging::isInitialized().
QCoro::Task<> EnhancedNotificationService::initialize()
{
    logNotification(u"🔔 Initializing Enhanced Notification Service"_s);
    try {
        if (!PushMessaging::isInitialized()) {
            logNotification(u"⚠️ Firebase not initialized, initializing now..."_s);
            PushMessaging::initialize(PushOptions::currentPlatform());
        }
    } catch (const std::exception &error) {
        logNotification(u"❌ Error initializing notification service: "_s + QString::fromUtf8(error.what()));
    }
    co_return;
}

// Only reads the state and logs when messaging is not running; initialize() is the call that
// starts it.
QCoro::Task<> EnhancedNotificationService::initializeFirebaseMessaging()
{
    if (!PushMessaging::isInitialized())
        logNotification(u"❌ Firebase messaging not initialized"_s);
    co_return;
}

QCoro::Task<std::optional<bool>> EnhancedNotificationService::requestPermissions()
{
    logNotification(u"🔔 [EnhancedNotificationService] requestPermissions() called"_s);
    // The desktop has no push permission to ask for and shows no dialog.
    logNotification(u"⚠️ [EnhancedNotificationService] Unknown platform, returning false"_s);
    // An engaged false, not an empty optional. The permission screen reads the answer with
    // value_or(false), so both would lead it to the denied branch.
    co_return false;
}

// An empty result stands for messaging that is not started as well as for a lookup that threw; the
// log line tells the two apart. registerDevice() stops on it before it asks for a session.
QCoro::Task<std::optional<QString>> EnhancedNotificationService::getDeviceToken()
{
    try {
        if (!PushMessaging::isInitialized()) {
            logNotification(u"⚠️ Firebase Messaging not initialized"_s);
            co_return std::nullopt;
        }
        co_return PushMessaging::deviceToken();
    } catch (const std::exception &error) {
        logNotification(u"❌ Error getting device token: "_s + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> EnhancedNotificationService::areNotificationsEnabled()
{
    // Every status other than Granted counts as not enabled. The stored "notifications_enabled"
    // preference plays no part in this answer.
    co_return RuntimePermissions::instance().notificationStatus() == RuntimePermissions::Status::Granted;
}

// Checks the user id, then the token, then the client, and stops at the first one missing, so the
// log names just that one. An empty id or token is treated like an absent one.
QCoro::Task<std::optional<EnhancedNotificationService::Session>> EnhancedNotificationService::session()
{
    // The service can be destroyed while either await is pending. The pointer then reads null and
    // the coroutine leaves before it touches _apiService.
    QPointer<EnhancedNotificationService> self(this);
    const auto userId = co_await Preferences::instance().getUserId();
    if (!self)
        co_return std::nullopt;
    if (!userId || userId->isEmpty()) {
        logNotification(u"❌ No user ID found"_s);
        co_return std::nullopt;
    }
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!self)
        co_return std::nullopt;
    if (!token || token->isEmpty()) {
        logNotification(u"❌ No access token found"_s);
        co_return std::nullopt;
    }
    if (!_apiService) {
        logNotification(u"❌ API service not initialized"_s);
        co_return std::nullopt;
    }
    // The session takes its own share of the client, so setApiService() can replace the member
    // during a request without destroying the client that request runs on.
    co_return Session{*userId, *token, _apiService};
}

// Takes the channel by value because the coroutine frame must still own it after the await.
// Without a user id there is no one whose mute could apply, and the answer is true.
QCoro::Task<bool> EnhancedNotificationService::shouldShowDirectMessage(QString channel)
{
    auto &preferences = Preferences::instance();
    const auto userId = co_await preferences.getUserId();
    if (userId && preferences.isConversationMuted(*userId, channel)) {
        logNotification(u"🔕 Conversation muted, notification not shown"_s);
        co_return false;
    }
    co_return true;
}

// Gathers the push token, the session and the device id in that order, and sends them only when
// the first two are present. A response without success gives false, as an exception does.
QCoro::Task<bool> EnhancedNotificationService::registerDevice()
{
    try {
        const auto deviceToken = co_await getDeviceToken();
        if (!deviceToken) {
            logNotification(u"❌ No device token available"_s);
            co_return false;
        }
        // session() has already logged why it is empty. After this point the coroutine reads no
        // member of the service, only this copy and the shared singletons, so it does not depend
        // on the service outliving the remaining awaits.
        const auto current = co_await session();
        if (!current)
            co_return false;
        const auto deviceId = co_await DeviceFingerprintService::instance().getDeviceId();
        auto request = current->api->registerPushToken(deviceId, *deviceToken, current->token, current->userId);
        const auto response = co_await std::move(request);
        if (response.isSuccess()) {
            auto &preferences = Preferences::instance();
            // Written only once the backend has accepted the device, so a failed attempt leaves
            // the values of an earlier registration as they were.
            preferences.setString(u"device_token"_s, *deviceToken);
            preferences.setString(u"device_platform"_s, u"android"_s);
            preferences.setBool(u"notifications_enabled"_s, true);
            logNotification(u"✅ Device registered successfully"_s);
            QVariantMap properties;
            properties.insert(u"platform"_s, u"android"_s);
            properties.insert(u"user_id"_s, current->userId);
            MixpanelAnalyticsService::instance().track(u"notification_device_registered"_s, properties);
        }
        co_return response.isSuccess();
    } catch (const std::exception &error) {
        logNotification(u"❌ Error registering device: "_s + QString::fromUtf8(error.what()));
    }
    co_return false;
}

// The map is taken by value so that it stays in the coroutine frame: it is needed again after the
// response, for the analytics event. Only the backend is updated here; the local Preferences are
// left alone.
QCoro::Task<bool> EnhancedNotificationService::updatePreferences(QVariantMap preferences)
{
    try {
        const auto current = co_await session();
        if (!current)
            co_return false;
        auto request = current->api->updateNotificationPreferences(preferences, current->token, current->userId);
        const auto response = co_await std::move(request);
        if (response.isSuccess()) {
            logNotification(u"✅ Notification preferences updated"_s);
            QVariantMap properties;
            properties.insert(u"preferences"_s, preferences);
            properties.insert(u"user_id"_s, current->userId);
            MixpanelAnalyticsService::instance().track(u"notification_preferences_updated"_s, properties);
        }
        co_return response.isSuccess();
    } catch (const std::exception &error) {
        logNotification(u"❌ Error updating preferences: "_s + QString::fromUtf8(error.what()));
    }
    co_return false;
}

// Call it once per context. A second call adds a second set of connections, and every tap would
// then be handled twice.
void installNotificationTapCallbacks(QObject *context)
{
    using S = EnhancedNotificationService;
    // The sender is fixed now: taps signalled by a service installed later do not reach these
    // connections.
    auto *service = &S::instance();
    // Builds the arguments shared by the three taps that open a conversation with one person. A
    // tap carries neither an avatar nor a presence, hence the empty string and false. The lambdas
    // below capture this helper by value, since it is gone from the stack when a tap arrives.
    const auto dmArguments = [](const QString &channelId, const QString &name, const QVariant &arn,
                                const QString &otherUserId) {
        QVariantMap arguments;
        arguments.insert(u"channelId"_s, channelId);
        arguments.insert(u"contactName"_s, name);
        arguments.insert(u"contactAvatar"_s, QString());
        arguments.insert(u"isOnline"_s, false);
        arguments.insert(u"channelArn"_s, arn);
        arguments.insert(u"isGroup"_s, false);
        arguments.insert(u"otherUserId"_s, otherUserId);
        return arguments;
    };

    QObject::connect(
        service, &S::directMessageTapped, context,
        [dmArguments](const QString &channel, const QString &senderId, const QString &senderName) {
            logNotification(u"📩 Navigating to DM chat - channel: "_s + channel + u", sender: "_s + senderId);
            // Looked up at each tap and not once at installation, because the navigator may appear
            // or go away in between.
            auto *navigator = AppNavigator::state();
            if (!navigator)
                return;
            // For example "arn:app/a1/channel/c42" is passed on whole as channelArn with "c42" as
            // channelId, while a plain "c42" gives an invalid QVariant and "c42".
            const bool isArn = channel.contains(u"arn:"_s);
            const QVariant arn = isArn ? QVariant(channel) : QVariant();
            // The conversation reads and matches its messages by the channel's
            // id: an ARN ends with it. Without an ARN the conversation finds
            // the channel with the sender itself.
            const QString channelId = isArn ? channel.section(u'/', -1) : channel;
            navigator->push(u"DmChatScreen"_s,
                            dmArguments(channelId, senderName.isEmpty() ? u"Message"_s : senderName, arn, senderId));
        });
    QObject::connect(service, &S::partyInviteTapped, context, [](const QString &partyId) {
        logNotification(u"🎉 Navigating to Party Lobby - party: "_s + partyId);
        auto *navigator = AppNavigator::state();
        if (!navigator)
            return;
        QVariantMap arguments;
        // The tap brings only the party's id, so the intent is a fixed value.
        arguments.insert(u"intent"_s, u"make_friends"_s);
        arguments.insert(u"partyId"_s, partyId);
        navigator->push(u"PartyLobbyScreen"_s, arguments);
    });
    QObject::connect(service, &S::friendRequestTapped, context, [] {
        logNotification(u"👥 Navigating to Friends Screen (requests)"_s);
        auto *navigator = AppNavigator::state();
        if (!navigator)
            return;
        QVariantMap arguments;
        arguments.insert(u"initialTab"_s, 1);
        navigator->push(u"FriendsScreen"_s, arguments);
    });
    QObject::connect(service, &S::friendAcceptedTapped, context, [dmArguments](const QString &userId) {
        logNotification(u"🤝 Navigating to DM Chat - friend: "_s + userId);
        auto *navigator = AppNavigator::state();
        if (!navigator)
            return;
        // No channel is known here: the friend's id fills both channelId and otherUserId, and the
        // invalid ARN leaves the conversation to find the channel, as for a direct message without
        // one. The name is empty because the signal has none.
        navigator->push(u"DmChatScreen"_s, dmArguments(userId, QString(), QVariant(), userId));
    });
    QObject::connect(service, &S::engagementTapped, context, [](const QString &screen) {
        logNotification(u"🚀 Navigating to engagement screen: "_s + screen);
        auto *navigator = AppNavigator::state();
        if (!navigator)
            return;
        // Three names open a page on top of the current one. Any other value, the empty string
        // included, pushes nothing and goes back to the first page instead.
        if (screen == u"chat_home"_s) {
            navigator->push(u"ChatHomeWrapper"_s);
        } else if (screen == u"connect_home"_s) {
            QVariantMap arguments;
            arguments.insert(u"takesKeyboardFocus"_s, false);
            navigator->push(u"ConnectHomeScreenV2"_s, arguments);
        } else if (screen == u"room_browser"_s) {
            navigator->push(u"RoomBrowserScreen"_s);
        } else {
            navigator->popUntilFirst();
        }
    });
    QObject::connect(service, &S::missedCallTapped, context,
                     [dmArguments](const QString &callerId, const QString &callerName) {
                         logNotification(u"📞 Navigating to DM Chat for missed call - caller: "_s + callerName);
                         auto *navigator = AppNavigator::state();
                         if (!navigator)
                             return;
                         // The caller's id stands in for the channel as it does for an accepted
                         // friend. An empty caller name becomes "Missed Call", so the conversation
                         // still has a title.
                         navigator->push(u"DmChatScreen"_s,
                                         dmArguments(callerId, callerName.isEmpty() ? u"Missed Call"_s : callerName,
                                                     QVariant(), callerId));
                     });
    QObject::connect(service, &S::surgeTapped, context, [] {
        logNotification(u"🔥 Navigating to Connect Home for surge"_s);
        auto *navigator = AppNavigator::state();
        if (!navigator)
            return;
        // The same page and argument as for the "connect_home" engagement tap; change both
        // together.
        QVariantMap arguments;
        arguments.insert(u"takesKeyboardFocus"_s, false);
        navigator->push(u"ConnectHomeScreenV2"_s, arguments);
    });
}

} // namespace tovana

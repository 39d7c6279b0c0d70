/*
 * Starts the app-wide services, then turns window input and application state into wakelock,
 * analytics and lifecycle calls. The constructor starts nothing; initState launches the starters,
 * connects to application state changes, installs an application-wide event filter and begins the
 * inactivity countdown. From then on input reaches onUserActivity through the filter, and state
 * changes reach didChangeAppLifecycleState. Both restart or cancel one shared timer, which
 * releases the wakelock when it runs out. Window show, hide and state events go separately to
 * DesktopBackground.
 */
#include "app_root.h"

#include "directcall/call_service.h"
#include "foundation/adjust_analytics_service.h"
#include "foundation/app_services.h"
#include "foundation/consolidated_analytics.h"
#include "foundation/meta_sdk_service.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/update_checker_service.h"
#include "platform/clock.h"
#include "platform/desktop_background.h"
#include "platform/detach.h"
#include "platform/wakelock.h"
#include "shell/deep_link_service.h"
#include "shell/enhanced_notification_service.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRoot, "tovana.app.root")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
void logRoot(const QString &line)
{
    qCDebug(lcRoot).noquote() << line;
}
} // namespace

AppRoot::AppRoot(QString languageCode, QObject *parent)
    : QObject(parent)
    , _languageCode(std::move(languageCode))
{
}

AppRoot::~AppRoot()
{
    _cancelInactivityTimer();
    DeepLinkService::instance().dispose();
    // The application object may already be gone at shutdown, and the filter is there to remove
    // only if initState installed it.
    if (_observing && qApp)
        qApp->removeEventFilter(this);
}

void AppRoot::initState()
{
    // None of the detached starters is awaited, so they can finish in any order, and the steps
    // below must not assume that one has completed.
    detach(initializeAnalytics(), lcRoot());
    detach(initializeAdjust(), lcRoot());
    detach(initializeMetaSdk(), lcRoot());
    detach(initializeNotificationService(), lcRoot());
    detach(initializeUpdateChecker(), lcRoot());
    initializeCallService();
    initializeDeepLinks();

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            switch (state) {
            case Qt::ApplicationActive:
                didChangeAppLifecycleState(AppLifecycle::State::Resumed);
                break;
            case Qt::ApplicationInactive:
                didChangeAppLifecycleState(AppLifecycle::State::Inactive);
                break;
            case Qt::ApplicationSuspended:
                didChangeAppLifecycleState(AppLifecycle::State::Paused);
                break;
            case Qt::ApplicationHidden:
                didChangeAppLifecycleState(AppLifecycle::State::Hidden);
                break;
            }
        });
    }
    if (qApp) {
        // A filter on the application object sees events for all objects in the main thread, so
        // new windows need no registration of their own.
        qApp->installEventFilter(this);
        _observing = true;
    }
    // Starts the countdown without waiting for input, so an app that is opened and left alone also
    // lets the screen sleep.
    resetWakelockTimer();
}

QCoro::Task<> AppRoot::initializeAnalytics()
{
    try {
        co_await MixpanelAnalyticsService::instance().initialize();
        const auto userId = co_await Preferences::instance().getUserId();
        // The stored id is read after the initialize call has completed; with a missing or empty
        // id, no user is set.
        if (userId && !userId->isEmpty())
            MixpanelAnalyticsService::instance().setUserId(*userId);
        logRoot(u"Mixpanel analytics initialized for alpha environment"_s);
    } catch (const std::exception &error) {
        logRoot(u"Error initializing Mixpanel analytics: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> AppRoot::initializeAdjust()
{
    try {
        co_await AdjustAnalyticsService::instance().initialize();
        logRoot(u"📊 Adjust SDK initialized successfully"_s);
        logRoot(u"📊 Environment: production"_s);
    } catch (const std::exception &error) {
        logRoot(u"📊 Error initializing Adjust SDK: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> AppRoot::initializeMetaSdk()
{
    try {
        co_await MetaSdkService::instance().initialize();
        // Reached only when initialize did not throw. It is detached, so its outcome is not
        // awaited and a later failure does not land in the catch below.
        detach(MetaSdkService::instance().setAdvertiserTracking(), lcRoot());
    } catch (const std::exception &error) {
        logRoot(u"📊 Error initializing Meta SDK: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> AppRoot::initializeNotificationService()
{
    // The root can be destroyed while this coroutine is suspended. The guard is checked after each
    // await, before the next step uses this or goes on with the sequence.
    QPointer<AppRoot> self(this);
    try {
        co_await EnhancedNotificationService::instance().initialize();
        if (!self)
            co_return;
        installNotificationTapCallbacks(this);
        co_await EnhancedNotificationService::instance().initializeFirebaseMessaging();
        if (!self)
            co_return;
        co_await NotificationService::instance().init();
        if (!self)
            co_return;
        logRoot(u"Notification services initialized"_s);
    } catch (const std::exception &error) {
        logRoot(u"Error initializing notification service: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> AppRoot::initializeUpdateChecker()
{
    QPointer<AppRoot> self(this);
    try {
        co_await UpdateCheckerService::instance().initialize();
        if (!self)
            co_return;
        Clock::instance().singleShot(2000, this, [self] {
            // The root is passed as a parameter because a coroutine copies its parameters into its
            // own frame. A capture would live in the temporary lambda, which is gone once the
            // first suspension returns here.
            detach(
                [](QPointer<AppRoot> root) -> QCoro::Task<> {
                    // This runs two seconds later, after the outer try has been left, so it needs
                    // its own catch.
                    try {
                        const auto result = co_await UpdateCheckerService::instance().forceCheckForUpdates();
                        if (result.hasUpdate && root)
                            logRoot(u"✅ Update available, stored for display when app is ready"_s);
                    } catch (const std::exception &error) {
                        logRoot(u"Error initializing update checker: "_s + QString::fromUtf8(error.what()));
                    }
                }(self),
                lcRoot());
        });
    } catch (const std::exception &error) {
        logRoot(u"Error initializing update checker: "_s + QString::fromUtf8(error.what()));
    }
}

void AppRoot::initializeCallService()
{
    // Made by the start-up with the root; a root without one has no calls.
    if (auto *calls = AppServices::current().callService())
        calls->init();
}

void AppRoot::initializeDeepLinks()
{
    DeepLinkService::instance().init();
}

void AppRoot::resetWakelockTimer()
{
    // Dropping the old timer first keeps at most one countdown alive; otherwise an earlier one
    // could release the wakelock while the person is still active.
    _cancelInactivityTimer();
    _inactivityTimer = Clock::instance().createTimer(this);
    _inactivityTimer->setSingleShot(true);
    connect(_inactivityTimer, &ClockTimer::timeout, this, [] {
        logRoot(u"Wakelock timeout reached after 10 minutes of inactivity"_s);
        Wakelock::instance().disable();
    });
    _inactivityTimer->start(kInactivityMs);
}

void AppRoot::_cancelInactivityTimer()
{
    if (!_inactivityTimer)
        return;
    _inactivityTimer->stop();
    // Deferred deletion is safe even when the call comes from within the timer's own signal.
    // Clearing the pointer makes a repeated cancel do nothing.
    _inactivityTimer->deleteLater();
    _inactivityTimer = nullptr;
}

bool AppRoot::isInactivityTimerActive() const
{
    // False after the timeout too: the fired timer stays in place, but is no longer active, until
    // the next reset or cancel.
    return _inactivityTimer && _inactivityTimer->isActive();
}

void AppRoot::onUserActivity()
{
    // Enabled on each input, because the timeout may have released the wakelock since the last
    // one.
    Wakelock::instance().enable();
    resetWakelockTimer();
}

void AppRoot::didChangeAppLifecycleState(AppLifecycle::State state)
{
    // Reported before the switch, so every state is passed on, including those that track no
    // analytics event.
    AppLifecycle::instance().report(state);
    switch (state) {
    case AppLifecycle::State::Resumed: {
        ConsolidatedAnalytics::instance().trackAppForeground();
        QVariantMap properties;
        properties.insert(u"action"_s, u"foreground"_s);
        MixpanelAnalyticsService::instance().track(u"app_lifecycle"_s, properties);
        Wakelock::instance().enable();
        resetWakelockTimer();
        break;
    }
    case AppLifecycle::State::Inactive:
    case AppLifecycle::State::Paused: {
        ConsolidatedAnalytics::instance().trackAppBackground();
        QVariantMap properties;
        properties.insert(u"action"_s, u"background"_s);
        MixpanelAnalyticsService::instance().track(u"app_lifecycle"_s, properties);
        // The countdown has no use once the wakelock is released; returning to Resumed takes the
        // wakelock again and starts a full ten minutes.
        _cancelInactivityTimer();
        Wakelock::instance().disable();
        break;
    }
    // These states release the wakelock as above but send no background event.
    case AppLifecycle::State::Hidden:
    case AppLifecycle::State::Detached:
        _cancelInactivityTimer();
        Wakelock::instance().disable();
        break;
    }
}

void AppRoot::reportDesktopBackground()
{
    // Focus moving to another app is not a background on the desktop: only
    // when every window of ours is minimised or hidden is the app paused.
    const auto windows = QGuiApplication::topLevelWindows();
    // all_of is true for an empty range, so without this return an app with no windows would be
    // reported as paused.
    if (windows.isEmpty())
        return;
    const bool paused = std::all_of(windows.cbegin(), windows.cend(), [](const QWindow *window) {
        return DesktopBackground::isPausedWindow(window->isVisible(), window->windowStates());
    });
    DesktopBackground::instance().report(paused);
}

bool AppRoot::eventFilter(QObject *watched, QEvent *event)
{
    // Seen once per input, at the window: taps, scrolls and pinches.
    if (qobject_cast<QWindow *>(watched)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::Wheel:
        case QEvent::NativeGesture:
            onUserActivity();
            break;
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            // Read once the window's own state has settled.
            QMetaObject::invokeMethod(this, &AppRoot::reportDesktopBackground, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    // The base implementation returns false, so observed events still reach their targets.
    return QObject::eventFilter(watched, event);
}

} // namespace tovana

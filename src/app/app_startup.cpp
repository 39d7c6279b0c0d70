#include "app_startup.h"

#include "app_root.h"
#include "call/video_chat_api.h"
#include "call_startup.h"
#include "chat_past_sessions_provider.h"
#include "chatpackage/presentation/chat_providers.h"
#include "chatpackage/presentation/provider_container.h"
#include "design/activity_monitor.h"
#include "design/cursor_blink.h"
#include "design/frame_setup.h"
#include "design/scene_renderer.h"
#include "first_frame_reporter.h"
#include "foundation/api_base_service.h"
#include "foundation/api_endpoint_manager.h"
#include "foundation/app_services.h"
#include "foundation/auth_bridge.h"
#include "foundation/env_config.h"
#include "foundation/feature_flags.h"
#include "foundation/loading_state_manager.h"
#include "foundation/preferences.h"
#include "foundation/storage_service.h"
#include "identity_configuration.h"
#include "matchmaking/matchmaking_api_provider.h"
#include "messaging_startup.h"
#include "page_tour.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/fake_devices.h"
#include "platform/identity_client.h"
#include "platform/link_source.h"
#include "platform/meeting_platform.h"
#include "platform/memory_release.h"
#include "platform/network_manager.h"
#include "platform/relay_meeting_platform.h"
#include "platform/service_parts.h"
#include "platform/user_pool_identity_client.h"
#include "platform/wakelock.h"
#include "shell/app_navigator.h"
#include "shell/past_sessions_provider.h"
#include "signin/post_auth_gate.h"
#include "voice/desktop_speech_recognizer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickWindow>

Q_LOGGING_CATEGORY(lcStartup, "tovana.app.startup")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// A closed page's objects go when the view's transition ends, and what they
// freed then stays with the allocator for the process's life. Once the view
// has settled, hand it back: once for a burst of closes (a call's screen,
// then its results).
constexpr qint64 kClosedPageSettleMs = 2000;

void releaseMemoryAfterClosedPages(QQuickWindow *window, QQmlEngine *engine, Clock &clock)
{
    auto pending = std::make_shared<bool>(false);
    QPointer<QQmlEngine> guardedEngine(engine);
    QObject::connect(&AppNavigator::instance(), &AppNavigator::routeClosed, window,
                     [window, guardedEngine, &clock, pending] {
                         if (*pending)
                             return;
                         *pending = true;
                         clock.singleShot(kClosedPageSettleMs, window, [window, guardedEngine, pending] {
                             *pending = false;
                             // What the closed pages left cached goes too: their
                             // compiled components, and the glyphs and textures
                             // the scene graph keeps for items no longer shown.
                             if (guardedEngine)
                                 guardedEngine->trimComponentCache();
                             window->releaseResources();
                             releaseFreedMemory();
                         });
                     });
}
void logStartup(const QString &line)
{
    qCDebug(lcStartup).noquote() << line;
}

// The views load remote pictures (the avatar) through managers of their own;
// they follow redirects only within the picture's origin, like every other
// request of the app. Called from the engine's loader threads.
class SameOriginManagerFactory final : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        return createNetworkManager(RedirectRule::SameOrigin, parent);
    }
};
} // namespace

AppStartup::AppStartup() = default;
AppStartup::~AppStartup() = default;

void AppStartup::run(QQmlApplicationEngine &engine, std::shared_ptr<LinkSource> links)
{
    _services = std::make_unique<AppServices>(PlatformParts{});
    if (links)
        ServiceParts(*_services).set<LinkSource>(std::move(links));
    _services->makeCurrent();
    _services->setNavigator(std::make_shared<AppNavigator>(nullptr));
    _services->setSpeechRecognizer(std::make_shared<DesktopSpeechRecognizer>(_services->clock()));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, qApp, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    detach(runSequence(&engine), lcStartup());
}

QCoro::Task<> AppStartup::runSequence(QQmlApplicationEngine *engine)
{
    QPointer<QQmlApplicationEngine> guard(engine);
    setSystemStatusBarStyle();
    bindToolkit(engine);
    logPushDeferred();
    co_await initStorage();
    co_await initFeatureFlags();
    printConfiguration();
    co_await initDeviceFingerprint();
    co_await initEndpointVersion();
    createLoadingStateManager();
    const auto languageCode = readLanguageCode();
    co_await configureIdentity();
    lockOrientation();
    enableWakelock();
    co_await initAuthBridge();
    if (engine && !guard)
        co_return;
    startMessagingSocket(AppServices::current());
    startCallService(AppServices::current());
    startRoot(engine, languageCode);
    Q_EMIT rootLoaded();
}

void AppStartup::setSystemStatusBarStyle()
{
    // A desktop window has no system status bar to colour.
}

void AppStartup::bindToolkit(QQmlApplicationEngine *engine)
{
    if (engine) {
        engine->addImportPath(u"qrc:/qt/qml"_s);
        // Outlives every engine: the engine does not own its factory.
        static SameOriginManagerFactory factory;
        engine->setNetworkAccessManagerFactory(&factory);
    }
    FrameSetup::initialize();
}

void AppStartup::logPushDeferred()
{
    logStartup(u"🔔 Skipping Firebase initialization at startup to prevent permission prompts"_s);
}

QCoro::Task<> AppStartup::initStorage()
{
    co_await StorageService::instance().init();
}

QCoro::Task<> AppStartup::initFeatureFlags()
{
    co_await FeatureFlags::init();
}

void AppStartup::printConfiguration()
{
    EnvConfig::debugPrintConfig();
}

QCoro::Task<> AppStartup::initDeviceFingerprint()
{
    co_await ApiBaseService::initDeviceFingerprint();
}

QCoro::Task<> AppStartup::initEndpointVersion()
{
    co_await ApiEndpointManager::instance().init();
}

void AppStartup::createLoadingStateManager()
{
    (void)LoadingStateManager::instance();
}

QString AppStartup::readLanguageCode()
{
    const auto code = Preferences::instance().getLanguageCode();
    return code.isEmpty() ? u"en"_s : code;
}

QCoro::Task<> AppStartup::configureIdentity()
{
    co_await configureIdentityClient();
}

QCoro::Task<> AppStartup::configureIdentityClient()
{
    // The real client replaces the placeholder; one a test installed stays.
    auto &services = AppServices::current();
    if (dynamic_cast<UnconfiguredIdentityClient *>(&services.identityClient()))
        services.setIdentityClient(std::make_shared<UserPoolIdentityClient>(QUrl(EnvConfig::identityEndpoint())));
    auto &client = services.identityClient();
    bool configured = false;
    try {
        configured = client.isConfigured();
    } catch (...) {
        configured = false;
    }
    if (configured) {
        logStartup(u"Identity client was already configured"_s);
        co_return;
    }
    try {
        co_await client.configure(identityConfigurationJson());
        logStartup(u"Identity client configured successfully"_s);
    } catch (const std::exception &error) {
        logStartup(u"Error configuring identity client: "_s + QString::fromUtf8(error.what()));
    }
}

void AppStartup::lockOrientation()
{
    // Portrait up and down only; a desktop window has no orientation to lock.
}

void AppStartup::enableWakelock()
{
    Wakelock::instance().enable();
}

QCoro::Task<> AppStartup::initAuthBridge()
{
    co_await AuthBridge::initialize();
    // The chat package reads the bridge's cache through these providers.
    chatpackage::ProviderContainer::installRoot(chatpackage::getChatProviderOverrides());
}

namespace {

// Tells the meeting whether the window can be seen: on a change of its
// visibility and on expose events (an unmapped window without a window
// manager is not exposed, but stays "windowed").
class CallWindowWatcher : public QObject
{
public:
    CallWindowWatcher(std::weak_ptr<RelayMeetingPlatform> relay, QWindow *window)
        : QObject(window)
        , _relay(std::move(relay))
        , _window(window)
    {
        connect(window, &QWindow::visibilityChanged, this, &CallWindowWatcher::tell);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _window && event->type() == QEvent::Expose)
            QMetaObject::invokeMethod(this, &CallWindowWatcher::tell, Qt::QueuedConnection);
        return false;
    }

private:
    void tell()
    {
        const bool exposed = _window->isExposed();
        const auto visibility = _window->visibility();
        if (exposed == _exposed && visibility == _visibility)
            return;
        _exposed = exposed;
        _visibility = visibility;
        if (const auto platform = _relay.lock())
            platform->setWindowVisibility(visibility, exposed);
    }

    std::weak_ptr<RelayMeetingPlatform> _relay;
    QWindow *_window;
    bool _exposed = true;
    QWindow::Visibility _visibility = QWindow::Windowed;
};

} // namespace

void AppStartup::startRoot(QQmlApplicationEngine *engine, const QString &languageCode)
{
    PastSessionsProvider::setInstance(std::make_shared<ChatPastSessionsProvider>());
    // The connect tab joins the queue through the video backend client.
    MatchmakingApiProvider::install(std::make_shared<VideoChatApi>());
    if (EnvConfig::isDeveloperBuild() && qEnvironmentVariableIsSet("TOVANA_FAKE_DEVICES"))
        installFakeDevices();
    // Calls meet in the relay the room's credentials name, with live media
    // where GStreamer's WebRTC is installed; one a test installed stays.
    // The media engine is made after the first frame once someone is signed
    // in (below) or at the first call, whichever comes first.
    std::weak_ptr<RelayMeetingPlatform> relay;
    if (dynamic_cast<InertMeetingPlatform *>(&MeetingPlatform::instance())) {
        auto platform = std::make_shared<RelayMeetingPlatform>(EnvConfig::isDeveloperBuild(), nullptr);
        platform->makeMediaOnUse(true);
        relay = platform;
        MeetingPlatform::setInstance(std::move(platform));
    }
    QObject::connect(_services.get(), &AppServices::firstIntakePhaseCompleted, _services.get(),
                     [] { detach(PostAuthGate::retryHandleAutoGenIfNeeded(), lcStartup()); });
    _root = std::make_unique<AppRoot>(languageCode);
    _root->initState();
    if (!engine)
        return;
    engine->load(QUrl(u"qrc:/qt/qml/Tovana/App/Main.qml"_s));
    if (engine->rootObjects().isEmpty())
        return;
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    // The decorative loops play only while someone uses this window.
    ActivityMonitor::instance().watch(window);
    // A caret blinks while the person types, not in a window left alone.
    new CursorBlink(ActivityMonitor::instance(), _services->clock(), window);
    if (auto *renderer = engine->singletonInstance<SceneRenderer *>(qmlTypeId("Tovana.Design", 1, 0, "SceneRenderer")))
        renderer->watch(window);
    reportFirstFrame(window);
    reportFramesDrawn(window);
    acceptPageTour(window);
    releaseMemoryAfterClosedPages(window, engine, _services->clock());
    // A minimised call decodes no video; its sound goes on.
    window->installEventFilter(new CallWindowWatcher(relay, window));
    loadCallMediaOnceSignedIn(window, std::move(relay));
}

} // namespace tovana

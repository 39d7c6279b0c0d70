/*
 * Builds the app-wide services in dependency order, hands out references to them and tracks which
 * root is current. The share service, video player factory and speech recognizer are made on first
 * use: their getters call the setter with null, which picks the default. Roots form a chain:
 * makeCurrent() remembers the root before it, and the destructor hands the place back. With no
 * root current, current() makes a fallback that is not deleted.
 */
#include "app_services.h"

#include "consolidated_analytics.h"
#include "language_provider.h"
#include "mixpanel_analytics_service.h"
#include "platform/service_parts.h"
#include "platform/share_service.h"
#include "platform/speech_recognizer.h"
#include "platform/video_player.h"
#include "preferences.h"
#include "toast_hub.h"
#include "token_provider.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace tovana {

namespace {
// Returns the pointer by reference so that makeCurrent() and the destructor can assign to it; null
// means no root is current.
AppServices *&currentServices()
{
    static AppServices *root = nullptr;
    return root;
}
} // namespace

// Members are built in the header's declaration order, so Preferences exists before TokenProvider,
// and the product analytics before ConsolidatedAnalytics; reordering those fields would
// dereference an unbuilt pointer. The hub and the language provider are children, which QObject
// deletes after the members are gone.
AppServices::AppServices(PlatformParts parts, QObject *parent)
    : QObject(parent)
    , PlatformServices(std::move(parts))
    , _preferences(std::make_unique<Preferences>(*this))
    , _tokenProvider(std::make_unique<TokenProvider>(*this, *_preferences))
    , _productAnalytics(std::make_unique<MixpanelAnalyticsService>(*this))
    , _analytics(std::make_unique<ConsolidatedAnalytics>(*this, *_productAnalytics))
    , _toastHub(new ToastHub(this))
    , _languageProvider(new LanguageProvider(this))
{
}

AppServices::~AppServices()
{
    Q_EMIT ending();
    // The navigator goes first: its last signals may still reach the services.
    _navigator.reset();
    // Then what the app set on the root, then the parts made on request
    // (the last made first), while this root is still current for them;
    // the root's own services go last.
    _videoPlayerFactory.reset();
    _speechRecognizer.reset();
    _shareService.reset();
    _callService.reset();
    _incomingCallSource.reset();
    _messagingSocket.reset();
    ServiceParts(*this).release();
    // A root that is not current leaves the pointer alone, so ending it does not displace the one
    // in use.
    if (currentServices() == this) {
        currentServices() = _previous;
        setCurrent(_previous);
    }
}

Preferences &AppServices::preferences() const
{
    return *_preferences;
}

TokenProvider &AppServices::tokenProvider() const
{
    return *_tokenProvider;
}

MixpanelAnalyticsService &AppServices::productAnalytics() const
{
    return *_productAnalytics;
}

ConsolidatedAnalytics &AppServices::analytics() const
{
    return *_analytics;
}

ToastHub &AppServices::toastHub() const
{
    return *_toastHub;
}

LanguageProvider &AppServices::languageProvider() const
{
    return *_languageProvider;
}

void AppServices::setNavigator(std::shared_ptr<AppNavigator> navigator)
{
    _navigator = std::move(navigator);
}

ShareService &AppServices::shareService() const
{
    // The default goes through the setter so that it gets its toast connections too.
    if (!_shareService)
        const_cast<AppServices *>(this)->setShareService(nullptr);
    return *_shareService;
}

void AppServices::setShareService(std::shared_ptr<ShareService> service)
{
    // Someone else may still hold the old service, and its notices would keep reaching the hub.
    // Setting the same service again also relies on this: each notice still shows one toast, not
    // two.
    if (_shareService)
        disconnect(_shareService.get(), nullptr, _toastHub, nullptr);
    _shareService = service ? std::move(service) : std::make_shared<DesktopShareService>();
    connect(_shareService.get(), &ShareService::notice, _toastHub,
            [hub = _toastHub](const QString &message) { hub->showToast(message, ToastHub::Type::Success); });
    connect(_shareService.get(), &ShareService::failure, _toastHub,
            [hub = _toastHub](const QString &message) { hub->showToast(message, ToastHub::Type::Error); });
}

VideoPlayerFactory &AppServices::videoPlayerFactory() const
{
    if (!_videoPlayerFactory)
        const_cast<AppServices *>(this)->setVideoPlayerFactory(nullptr);
    return *_videoPlayerFactory;
}

void AppServices::setVideoPlayerFactory(std::shared_ptr<VideoPlayerFactory> factory)
{
    _videoPlayerFactory = factory ? std::move(factory) : std::make_shared<QtVideoPlayerFactory>();
}

SpeechRecognizer &AppServices::speechRecognizer() const
{
    if (!_speechRecognizer)
        const_cast<AppServices *>(this)->setSpeechRecognizer(nullptr);
    return *_speechRecognizer;
}

void AppServices::setSpeechRecognizer(std::shared_ptr<SpeechRecognizer> recognizer)
{
    _speechRecognizer = recognizer ? std::move(recognizer) : std::make_shared<UnavailableSpeechRecognizer>();
}

AppServices &AppServices::current()
{
    if (auto *root = currentServices())
        return *root;
    // Made once, lives as long as the process; code reached before start-up
    // made the real root (and tests that build none) use it.
    static auto *fallback = [] {
        auto *root = new AppServices(PlatformParts{});
        ServiceParts(*root).useProcessStore();
        return root;
    }();
    fallback->makeCurrent();
    return *fallback;
}

void AppServices::makeCurrent()
{
    // Without this, a second call would make the root its own _previous, and its destructor would
    // restore a pointer to itself.
    if (currentServices() == this)
        return;
    _previous = currentServices();
    currentServices() = this;
    setCurrent(this);
}

AppServices *AppServices::create(QQmlEngine *, QJSEngine *)
{
    auto *root = &current();
    // The QML engine would otherwise take ownership of the object create() returns and delete it.
    QJSEngine::setObjectOwnership(root, QJSEngine::CppOwnership);
    return root;
}

} // namespace tovana

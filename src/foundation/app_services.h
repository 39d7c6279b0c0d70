#pragma once

#include "language_provider.h"
#include "platform/platform_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tovana {

class AppNavigator;
class CallService;
class ChimeMessagingService;
class IncomingCallSource;
class ConsolidatedAnalytics;
class MixpanelAnalyticsService;
class Preferences;
class ShareService;
class SpeechRecognizer;
class ToastHub;
class TokenProvider;
class VideoPlayerFactory;

// The composition root: owns the app-wide services and hands them to whoever
// is built with it. The app makes one in AppStartup; a test makes one with
// fakes (a manual clock, memory stores, a recording analytics sink). Views
// reach it as the `AppServices` QML singleton.
//
// The requests themselves need no object: RequestPipeline and HttpTransport
// are stateless. Callers do not read or pass the person's token: a client's
// entry takes the stored one from tokenProvider() (which also refreshes and
// stores it) and adds it to its own request. The person's id has one owner,
// AuthBridge; AuthBridgeEvents::personChanged tells whoever keeps the id of
// a sign-in, a switch of person and a sign-out.
class AppServices : public QObject, public PlatformServices
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The interface language of the whole app; the window follows it.
    Q_PROPERTY(tovana::LanguageProvider *languageProvider READ languageProviderObject CONSTANT)
public:
    // Parts left empty are the process's own. Not default-constructible, so
    // the QML engine takes the current root through create().
    explicit AppServices(PlatformParts parts, QObject *parent = nullptr);
    ~AppServices() override;

    [[nodiscard]] Preferences &preferences() const;
    [[nodiscard]] TokenProvider &tokenProvider() const;
    // Product analytics (events to the analytics sink) and the named
    // lifecycle and milestone events over it.
    [[nodiscard]] MixpanelAnalyticsService &productAnalytics() const;
    [[nodiscard]] ConsolidatedAnalytics &analytics() const;
    [[nodiscard]] ToastHub &toastHub() const;
    [[nodiscard]] LanguageProvider &languageProvider() const;
    [[nodiscard]] LanguageProvider *languageProviderObject() const { return _languageProvider; }

    // The shell's navigator. This library cannot name it, so the app (or a
    // test) sets it; the root owns it from then on.
    [[nodiscard]] AppNavigator *navigator() const { return _navigator.get(); }
    void setNavigator(std::shared_ptr<AppNavigator> navigator);

    // The realtime messaging socket, one per process (messages library).
    // The app makes it and sets it here; screens take it from the root.
    // Null until set (tests that need one make their own).
    [[nodiscard]] ChimeMessagingService *messagingSocket() const { return _messagingSocket.get(); }
    void setMessagingSocket(std::shared_ptr<ChimeMessagingService> socket) { _messagingSocket = std::move(socket); }

    // Calls between people, one service per process (conversations library),
    // and where incoming calls come from (the desktop's panel in the app, a
    // fake in tests). The app makes both and sets them here; null until set.
    [[nodiscard]] CallService *callService() const { return _callService.get(); }
    void setCallService(std::shared_ptr<CallService> service) { _callService = std::move(service); }
    [[nodiscard]] IncomingCallSource *incomingCallSource() const { return _incomingCallSource.get(); }
    void setIncomingCallSource(std::shared_ptr<IncomingCallSource> source) { _incomingCallSource = std::move(source); }

    // Sharing a text (the clipboard on the desktop). The desktop's own unless
    // one was set; its notices show as toasts of this root's hub.
    [[nodiscard]] ShareService &shareService() const;
    // nullptr gives the desktop's own back.
    void setShareService(std::shared_ptr<ShareService> service);

    // Speech recognition for dictation, one per process. The app sets the
    // desktop's; until one is set (or with nullptr) dictation is unavailable.
    [[nodiscard]] SpeechRecognizer &speechRecognizer() const;
    void setSpeechRecognizer(std::shared_ptr<SpeechRecognizer> recognizer);

    // Makes the network video players of the clip screens: Qt Multimedia's
    // unless one was set (tests set a fake).
    [[nodiscard]] VideoPlayerFactory &videoPlayerFactory() const;
    // nullptr gives Qt Multimedia's back.
    void setVideoPlayerFactory(std::shared_ptr<VideoPlayerFactory> factory);

    // Until every class receives its services, code reaches the root here:
    // the one made current last, otherwise one of the process's own parts.
    static AppServices &current();
    // Becomes current until it is destroyed or another becomes current; the
    // previous root is current again afterwards.
    void makeCurrent();

    static AppServices *create(QQmlEngine *, QJSEngine *);

Q_SIGNALS:
    // The root begins to end: all of it is still there and current. An
    // object that holds anything of the root and may outlive the page that
    // made it (the room joined ahead of its page) ends here.
    void ending();
    // The person finished the first intake phase from the connect screen:
    // the app starts a background handle generation (the sign-in library's,
    // which the connect screen cannot name).
    void firstIntakePhaseCompleted();

private:
    std::unique_ptr<Preferences> _preferences;
    std::unique_ptr<TokenProvider> _tokenProvider;
    std::unique_ptr<MixpanelAnalyticsService> _productAnalytics;
    std::unique_ptr<ConsolidatedAnalytics> _analytics;
    ToastHub *_toastHub = nullptr;                 // child
    LanguageProvider *_languageProvider = nullptr; // child
    std::shared_ptr<AppNavigator> _navigator;
    std::shared_ptr<ChimeMessagingService> _messagingSocket;
    std::shared_ptr<IncomingCallSource> _incomingCallSource;
    // After the call source: the service listens to it.
    std::shared_ptr<CallService> _callService;
    std::shared_ptr<ShareService> _shareService;
    std::shared_ptr<SpeechRecognizer> _speechRecognizer;
    std::shared_ptr<VideoPlayerFactory> _videoPlayerFactory;
    AppServices *_previous = nullptr;
};

} // namespace tovana

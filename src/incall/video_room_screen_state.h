#pragma once

#include "audio_call_state.h"
#include "call_camera_preview.h"
#include "call_dialogs.h"
#include "call_extension.h"
#include "in_call_features.h"

#include "call/call_ending.h"
#include "call/call_key_map.h"
#include "call/call_layout_state.h"
#include "call/call_panels.h"
#include "call/call_roster.h"
#include "call/in_call_message.h"
#include "call/video_room_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

class QVideoSink;

namespace tovana {

class AppServices;
class CallDebugMenu;
class CallKeyFilter;
class InCallDispatcher;
class CallLifecycle;
class ChatFeature;
class IcebreakerFeature;
class PhotoFeature;
class ReportBlockFeature;
class TovanaCoachService;
class VideoChatApi;

// The call screen's state: owns the call's connection controller, its parts
// (roster, ways out, what the screen holds while open) and the in-call
// features, connects them, and gives the page what it shows. It decides
// nothing of its own beyond passing events between its parts.
class VideoRoomScreenState : public QObject, public QQmlParserStatus, public InCallMessageListener
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QVariantMap arguments READ arguments WRITE setArguments NOTIFY argumentsChanged)
    Q_PROPERTY(bool started READ isStarted NOTIFY startedChanged)
    Q_PROPERTY(bool isRealMode READ isRealMode NOTIFY startedChanged)
    Q_PROPERTY(bool isAudioOnly READ isAudioOnly NOTIFY startedChanged)
    Q_PROPERTY(bool isDMCall READ isDMCall NOTIFY startedChanged)
    Q_PROPERTY(bool isGroupRoom READ isGroupRoom NOTIFY startedChanged)
    Q_PROPERTY(QString partnerName READ partnerName NOTIFY startedChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY controllerChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY controllerChanged)
    Q_PROPERTY(bool isMicEnabled READ isMicEnabled NOTIFY controllerChanged)
    Q_PROPERTY(bool isVideoEnabled READ isVideoEnabled NOTIFY controllerChanged)
    Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY controllerChanged)
    Q_PROPERTY(bool partnerHasJoined READ partnerHasJoined NOTIFY controllerChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY controllerChanged)
    Q_PROPERTY(int elapsedSeconds READ elapsedSeconds NOTIFY controllerChanged)
    Q_PROPERTY(int reconnectSeconds READ reconnectSeconds NOTIFY controllerChanged)
    // The controller's quality: 0 excellent, 1 good, 2 fair, 3 poor, 4 disconnected.
    Q_PROPERTY(int connectionQuality READ connectionQuality NOTIFY controllerChanged)
    // The meeting platform whose tiles the view draws; none in a practice call.
    Q_PROPERTY(QObject *platform READ platformObject NOTIFY startedChanged)
    Q_PROPERTY(QVariantList participants READ participants NOTIFY participantsChanged)
    Q_PROPERTY(bool canSkip READ canSkip NOTIFY endingChanged)
    Q_PROPERTY(bool isEndDialogShowing READ isEndDialogShowing NOTIFY dialogsChanged)
    Q_PROPERTY(bool isPartnerLeftDialogShowing READ isPartnerLeftDialogShowing NOTIFY dialogsChanged)
    Q_PROPERTY(QString endDialogPartnerName READ endDialogPartnerName NOTIFY dialogsChanged)
    Q_PROPERTY(QString partnerLeftTitle READ partnerLeftTitle NOTIFY dialogsChanged)
    Q_PROPERTY(bool showControls READ showControls NOTIFY flagsChanged)
    Q_PROPERTY(bool showCaptions READ showCaptions NOTIFY flagsChanged)
    Q_PROPERTY(bool showAIAssistant READ showAIAssistant NOTIFY flagsChanged)
    // The layout state, the keep-talking extension and its notice.
    Q_PROPERTY(tovana::CallLayoutState *layout READ layout NOTIFY startedChanged)
    Q_PROPERTY(tovana::CallExtension *extension READ extension NOTIFY startedChanged)
    Q_PROPERTY(bool isDeveloperBuild READ isDeveloperBuild CONSTANT)
    Q_PROPERTY(bool isPartnerDisconnectedDialogShowing READ isPartnerDisconnectedDialogShowing NOTIFY dialogsChanged)
    Q_PROPERTY(QString partnerDisconnectedTitle READ partnerDisconnectedTitle NOTIFY dialogsChanged)
    // "pip", "split", "pinned" or "grid".
    Q_PROPERTY(QString layoutMode READ layoutMode NOTIFY layoutModeChanged)
    // The same as the view's switcher counts it: pip, split, pinned, grid.
    Q_PROPERTY(int layoutIndex READ layoutIndex NOTIFY layoutModeChanged)
    // The developer sheet; none outside a developer build.
    Q_PROPERTY(QObject *debugMenu READ debugMenu NOTIFY startedChanged)
    Q_PROPERTY(tovana::ChatFeature *chat READ chat NOTIFY startedChanged)
    Q_PROPERTY(tovana::PhotoFeature *photo READ photo NOTIFY startedChanged)
    Q_PROPERTY(tovana::IcebreakerFeature *icebreaker READ icebreaker NOTIFY startedChanged)
    Q_PROPERTY(tovana::ReportBlockFeature *reportBlock READ reportBlock NOTIFY startedChanged)
    Q_PROPERTY(tovana::TovanaCoachService *coach READ coach NOTIFY startedChanged)
    // The live reactions, as {"emoji", "id", "timestamp"} in the order chosen.
    Q_PROPERTY(QVariantList floatingReactions READ floatingReactions NOTIFY floatingReactionsChanged)
    Q_PROPERTY(tovana::ConversationHistory *conversation READ conversation NOTIFY startedChanged)
    // The coach's button, the utility bar and the heart belong to calls with
    // a stranger or a group, not to a direct call.
    Q_PROPERTY(bool showsCallTools READ showsCallTools NOTIFY startedChanged)
    // An audio-only direct call is drawn as one audio view.
    Q_PROPERTY(bool isAudioCall READ isAudioCall NOTIFY startedChanged)
    Q_PROPERTY(tovana::AudioCallState *audioCall READ audioCall NOTIFY startedChanged)
    // The local camera in a practice call's own tile; none in a real call.
    Q_PROPERTY(tovana::CallCameraPreview *cameraPreview READ cameraPreview NOTIFY startedChanged)
    Q_PROPERTY(QString localUserName READ localUserName NOTIFY startedChanged)
    // The page tells whether one of its sheets or dialogs stands over the
    // call, which then leaves every key to it.
    Q_PROPERTY(bool overlayOpen READ isOverlayOpen WRITE setOverlayOpen NOTIFY overlayOpenChanged)
public:
    explicit VideoRoomScreenState(QObject *parent = nullptr);
    ~VideoRoomScreenState() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantMap arguments() const { return _arguments; }
    void setArguments(const QVariantMap &arguments);

    void classBegin() override {}
    void componentComplete() override;

    // Builds the call from the arguments and starts it (the page does this
    // once it is complete; tests call it directly).
    void start();
    // The page is going: gives everything back, in order. Runs once.
    Q_INVOKABLE void dispose();

    // Actions of the page.
    Q_INVOKABLE void toggleMic();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void handleEndCall(bool skipConfirmation = false) { _dialogs->askToEnd(skipConfirmation); }
    // The end dialog's answer: "nextMatch", "stay" or "exitHome" (or empty
    // when it closed without one).
    Q_INVOKABLE void answerEndDialog(const QString &answer) { _dialogs->answerEnd(answer); }
    Q_INVOKABLE void skip();
    Q_INVOKABLE void partnerLeftFindSomeoneNew() { _dialogs->findSomeoneNew(); }
    Q_INVOKABLE void partnerLeftGoHome() { _dialogs->leaveAfterPartnerLeft(); }
    Q_INVOKABLE void endDisconnected() { _dialogs->endDisconnected(); }
    // The partner-disconnected dialog's answers.
    Q_INVOKABLE void keepWaitingForPartner() { _dialogs->keepWaiting(); }
    Q_INVOKABLE void endAfterPartnerDisconnected() { _dialogs->endAfterPartnerDisconnected(); }
    Q_INVOKABLE void goBack();
    // A reaction chosen in the picker floats over this screen for a moment.
    Q_INVOKABLE void sendReaction(const QString &emoji);
    // The coach's button: shows or hides the coach, which listens while shown.
    Q_INVOKABLE void toggleAIAssistant();
    // The audio view's end button ends at once, without asking.
    Q_INVOKABLE void endAudioCall() { handleEndCall(true); }
    // The heart: the keep-talking offer.
    Q_INVOKABLE void showExtensionModal() { Q_EMIT extensionModalRequested(_options.isPrivateRoom); }
    // The offer's confirmed choice: the call is marked extended, and a word says so.
    Q_INVOKABLE void keepTalkingChosen();
    // Where a participant's video goes (the own camera for the local entry).
    Q_INVOKABLE bool attachVideo(int tileId, bool local, QObject *videoSink);

    // InCallMessageListener: every data message of the meeting goes to the
    // dispatcher, whose signals arrive while its sender is known here.
    void handleDataMessage(const QString &type, const QJsonObject &data, const QString &senderId) override;

    [[nodiscard]] bool isStarted() const { return _started && _roster; }
    [[nodiscard]] bool isRealMode() const { return _options.isRealMode(); }
    [[nodiscard]] bool isAudioOnly() const { return _isAudioOnly; }
    [[nodiscard]] bool isDMCall() const { return _options.isDMCall; }
    [[nodiscard]] bool isGroupRoom() const { return _options.isGroupRoom; }
    [[nodiscard]] QString partnerName() const { return _options.partnerName.value_or(QString()); }
    [[nodiscard]] bool isConnecting() const { return _controller && _controller->isConnecting(); }
    [[nodiscard]] QString errorMessage() const;
    [[nodiscard]] bool isMicEnabled() const { return _controller && _controller->isMicEnabled(); }
    [[nodiscard]] bool isVideoEnabled() const { return _controller && _controller->isVideoEnabled(); }
    [[nodiscard]] bool isReconnecting() const { return _controller && _controller->isReconnecting(); }
    [[nodiscard]] bool partnerHasJoined() const { return _controller && _controller->partnerHasJoined(); }
    [[nodiscard]] QString elapsedText() const;
    [[nodiscard]] int elapsedSeconds() const { return _controller ? int(_controller->elapsedSeconds()) : 0; }
    [[nodiscard]] int reconnectSeconds() const { return _controller ? _controller->reconnectSeconds() : 0; }
    [[nodiscard]] int connectionQuality() const { return _controller ? int(_controller->connectionQuality()) : 0; }
    [[nodiscard]] QObject *platformObject() const;
    [[nodiscard]] QVariantList participants() const;
    [[nodiscard]] bool canSkip() const;
    [[nodiscard]] bool isEndDialogShowing() const { return _dialogs && _dialogs->isEndShowing(); }
    [[nodiscard]] bool isPartnerLeftDialogShowing() const { return _dialogs && _dialogs->isPartnerLeftShowing(); }
    [[nodiscard]] QString endDialogPartnerName() const { return _dialogs ? _dialogs->endPartnerName() : QString(); }
    [[nodiscard]] QString partnerLeftTitle() const { return _dialogs ? _dialogs->partnerLeftTitle() : QString(); }
    [[nodiscard]] QString partnerDisconnectedTitle() const
    {
        return _dialogs ? _dialogs->partnerDisconnectedTitle() : QString();
    }
    [[nodiscard]] bool showControls() const { return _layout && _layout->controlsVisible(); }
    [[nodiscard]] bool showCaptions() const { return _layout && _layout->captionsShown(); }
    [[nodiscard]] bool showAIAssistant() const { return _layout && _layout->coachShown(); }
    [[nodiscard]] CallExtension *extension() const { return _extension.get(); }
    [[nodiscard]] CallLayoutState *layout() const { return _layout.get(); }
    [[nodiscard]] InCallDispatcher *dispatcher() const { return _dispatcher.get(); }
    [[nodiscard]] static bool isDeveloperBuild();
    [[nodiscard]] bool isPartnerDisconnectedDialogShowing() const
    {
        return _dialogs && _dialogs->isPartnerDisconnectedShowing();
    }
    [[nodiscard]] QString layoutMode() const;
    [[nodiscard]] int layoutIndex() const { return _layout ? int(_layout->layoutMode()) : 0; }
    [[nodiscard]] QObject *debugMenu() const;
    [[nodiscard]] ChatFeature *chat() const { return _features ? _features->chat() : nullptr; }
    [[nodiscard]] PhotoFeature *photo() const { return _features ? _features->photo() : nullptr; }
    [[nodiscard]] IcebreakerFeature *icebreaker() const { return _features ? _features->icebreaker() : nullptr; }
    [[nodiscard]] ReportBlockFeature *reportBlock() const { return _features ? _features->reportBlock() : nullptr; }
    [[nodiscard]] TovanaCoachService *coach() const { return _features ? _features->coach() : nullptr; }
    [[nodiscard]] QVariantList floatingReactions() const;
    [[nodiscard]] FloatingReactionsModel *reactions() const { return _reactions.get(); }
    [[nodiscard]] ConversationHistory *conversation() const { return _conversation.get(); }
    [[nodiscard]] bool showsCallTools() const { return !_options.isDMCall; }
    [[nodiscard]] bool isAudioCall() const { return _isAudioOnly && _options.isDMCall; }
    [[nodiscard]] AudioCallState *audioCall() const { return _audioCall.get(); }
    [[nodiscard]] CallCameraPreview *cameraPreview() const { return _cameraPreview.get(); }
    [[nodiscard]] QString localUserName() const { return _localUserName; }
    [[nodiscard]] bool isOverlayOpen() const { return _overlayOpen; }
    void setOverlayOpen(bool open);
    [[nodiscard]] VideoRoomController *controller() const { return _controller.get(); }
    [[nodiscard]] CallEnding *ending() const { return _ending.get(); }
    [[nodiscard]] CallRoster *roster() const { return _roster.get(); }

Q_SIGNALS:
    void servicesChanged();
    void argumentsChanged();
    void startedChanged();
    void controllerChanged();
    void participantsChanged();
    void endingChanged();
    void dialogsChanged();
    void flagsChanged();
    void layoutModeChanged();
    // The page opens the keep-talking offer (the heart, or the developer sheet).
    void extensionModalRequested(bool isPrivateRoom);
    // The page shows a short notice.
    void snackBarRequested(const QString &message, const QString &kind);
    void floatingReactionsChanged();
    void overlayOpenChanged();
    // The page opens one of its sheets: "reactionsPicker" or
    // "conversationHistory" (developer sheet only).
    void panelRequested(const QString &panel);

private:
    void _createFeatures();
    void _onControllerChanged();
    void _onMeetingChanged();
    void _attachMessenger();
    void _loadLocalUserName();
    void _setLayoutMode(const QString &mode);
    void _createDebugMenu();
    void _createParts();
    void _onKeyAction(CallKeyAction action);
    // Escape: the question cards close first, else the end of the call is asked.
    void _onEscape();
    void _toggleCoach();
    [[nodiscard]] bool _isGroupCall() const;
    // A group or party call names its people from the room's details: read
    // when someone shows up whom no name is known for (once per person).
    void _learnUnknownNames();
    QCoro::Task<> _readRoomNames();

    QPointer<AppServices> _services;
    QVariantMap _arguments;
    CallEndingOptions _options;
    bool _isAudioOnly = false;
    bool _isTeamMode = false;
    bool _partnerIsVerified = false;
    int _participantCount = 2;
    bool _started = false;
    bool _disposed = false;

    std::unique_ptr<VideoChatApi> _videoChatApi;
    std::unique_ptr<CallRoster> _roster;
    std::unique_ptr<VideoRoomController> _controller;
    std::unique_ptr<CallEnding> _ending;
    std::unique_ptr<CallDialogs> _dialogs;
    std::unique_ptr<CallLifecycle> _lifecycle;
    std::unique_ptr<CallDebugMenu> _debugMenu;
    std::unique_ptr<InCallDispatcher> _dispatcher;
    std::unique_ptr<CallLayoutState> _layout;
    std::unique_ptr<CallKeyFilter> _keyFilter;
    std::unique_ptr<CallExtension> _extension;
    std::unique_ptr<FloatingReactionsModel> _reactions;
    std::unique_ptr<ConversationHistory> _conversation;
    std::unique_ptr<AudioCallState> _audioCall;
    std::unique_ptr<CallCameraPreview> _cameraPreview;
    std::unique_ptr<InCallFeatures> _features;
    QMetaObject::Connection _meetingConnection;

    bool _overlayOpen = false;
    bool _readingRoomNames = false;
    QSet<QString> _askedRoomAbout;
    QString _localUserName = QStringLiteral("You");
};

} // namespace tovana

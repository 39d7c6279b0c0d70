#pragma once

#include "foundation/app_services.h"
#include "incall/extension_modal_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace tovana {

class CallEnding;
class CallLifecycle;
class CallRound;
class ChimeService;
class ClockTimer;
class Connectivity;
class GroupRoomRoster;
class MeetingPlatform;
class VideoChatApi;
class VideoRoomController;
class Wakelock;
enum class SessionEndReason;

// The community group's call screen on the call road: the meeting, its
// reconnects and the five minute round are the VideoRoomController's (the
// round is the policy it takes), what the screen holds while open is the
// CallLifecycle's, and the session's end and the room's leave are the
// CallEnding's. Its own are the people's names (GroupRoomRoster), the
// time's-up offer to keep talking with the camera and microphone paused,
// extensions, and the hand-over to the results page, which replaces this
// one. The keep-talking sheet is the page's; it is handed in as
// `extensionSheet`.
class GroupRoomScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY argumentsChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY argumentsChanged)
    Q_PROPERTY(tovana::ExtensionModalController *extensionSheet READ extensionSheet WRITE setExtensionSheet NOTIFY
                   extensionSheetChanged)
    Q_PROPERTY(QObject *platform READ platformObject NOTIFY meetingChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY meetingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY meetingChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY meetingChanged)
    Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY meetingChanged)
    Q_PROPERTY(QString quality READ quality NOTIFY meetingChanged)
    Q_PROPERTY(bool isVideoOn READ isVideoOn NOTIFY meetingChanged)
    Q_PROPERTY(bool isMicOn READ isMicOn NOTIFY meetingChanged)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY meetingChanged)
    Q_PROPERTY(int participantCount READ participantCount NOTIFY meetingChanged)
    Q_PROPERTY(QString title READ title NOTIFY meetingChanged)
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY roundChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY roundChanged)
    Q_PROPERTY(bool isUnlimited READ isUnlimited NOTIFY roundChanged)
    Q_PROPERTY(bool hasExtended READ hasExtended NOTIFY roundChanged)
    Q_PROPERTY(int extensionCount READ extensionCount NOTIFY roundChanged)
    Q_PROPERTY(bool isTimesUpShowing READ isTimesUpShowing NOTIFY roundChanged)
    Q_PROPERTY(bool isSendingHeart READ isSendingHeart NOTIFY heartChanged)
    Q_PROPERTY(bool heartsEnabled READ heartsEnabled CONSTANT)
    // The pill's shortcut and the debug sheet: developer builds only.
    Q_PROPERTY(bool developerTools READ developerTools CONSTANT)

public:
    static constexpr qint64 kHeartFlashMs = 500;

    explicit GroupRoomScreenState(QObject *parent = nullptr);
    ~GroupRoomScreenState() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QString roomId() const { return _roomId; }
    void setRoomId(const QString &roomId);
    [[nodiscard]] QString token() const { return _token; }
    void setToken(const QString &token);
    [[nodiscard]] ExtensionModalController *extensionSheet() const { return _sheet; }
    void setExtensionSheet(ExtensionModalController *sheet);
    // The meeting, the network and the wake lock (the process's own unless
    // set first).
    void setPlatforms(MeetingPlatform *platform, Connectivity *connectivity, Wakelock *wakelock);

    [[nodiscard]] QObject *platformObject() const;
    [[nodiscard]] bool isLoading() const;
    [[nodiscard]] QString errorMessage() const;
    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] bool isReconnecting() const;
    [[nodiscard]] QString quality() const;
    [[nodiscard]] bool isVideoOn() const;
    [[nodiscard]] bool isMicOn() const;
    [[nodiscard]] QVariantList cells() const;
    // The people in the call, this person included.
    [[nodiscard]] int participantCount() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] int remainingSeconds() const;
    [[nodiscard]] QString timeText() const;
    [[nodiscard]] bool isUnlimited() const;
    [[nodiscard]] bool hasExtended() const { return _hasExtended; }
    [[nodiscard]] int extensionCount() const { return _extensionCount; }
    [[nodiscard]] bool isTimesUpShowing() const { return _isTimesUpShowing; }
    [[nodiscard]] bool isSendingHeart() const { return _isSendingHeart; }
    [[nodiscard]] static bool heartsEnabled();
    [[nodiscard]] static bool developerTools();
    [[nodiscard]] VideoRoomController *controller() const { return _controller.get(); }

    // The self-view's width for a screen width; its height is 4/3 of it.
    Q_INVOKABLE static double selfViewWidth(double screenWidth);

    void classBegin() override {}
    void componentComplete() override;
    // Joins (once; the page starts it when it is built).
    Q_INVOKABLE void start();

    Q_INVOKABLE void toggleAudio();
    Q_INVOKABLE void toggleVideo();
    Q_INVOKABLE void heartTap();
    // The heart's long press: the sheet over a running round.
    Q_INVOKABLE void showExtensionModal();
    // The round's end (or the debug sheet's): the sheet with media paused.
    Q_INVOKABLE void showTimesUp();
    // The "End" button: the page asks whether to leave first.
    Q_INVOKABLE void endCall();
    // "Leave" in the end dialog.
    Q_INVOKABLE void leave();
    // "Go Back" from the error view.
    Q_INVOKABLE void goBack();
    // Developer build: the pill's tap and the debug sheet's entries.
    Q_INVOKABLE void setRemainingToFiveSeconds();
    Q_INVOKABLE void debugExtensionModal(bool hasExtended, int extensionCount);
    // The sheet as it is, never extended; a choice in it is only logged.
    Q_INVOKABLE void debugArcadeModal();
    Q_INVOKABLE void toggleUnlimited();

Q_SIGNALS:
    void servicesChanged();
    void argumentsChanged();
    void extensionSheetChanged();
    void meetingChanged();
    void roundChanged();
    void heartChanged();
    // The page opens the keep-talking sheet it holds.
    void extensionSheetRequested();
    // The page asks whether to leave before leaving.
    void endConfirmationRequested();
    // A green notice ("Extended by 15 minutes").
    void notice(const QString &text);

private:
    enum class SheetMode { None, TimesUp, Heart, Debug };

    void _onJoined();
    void _onConnectionLost();
    [[nodiscard]] ChimeService *_chime() const;
    [[nodiscard]] CallRound *_round() const;
    void _onSheetClosed();
    void _resumeAfterTimesUp();
    void _onExtendChosen(int option, bool coverBoth);
    void _onSheetTimedOut();
    void _openSheet(SheetMode mode);
    QCoro::Task<> _navigateToResults(SessionEndReason reason, QString notice = {});
    VideoChatApi &_api();

    QPointer<AppServices> _services;
    QString _roomId;
    QString _token;
    QPointer<ExtensionModalController> _sheet;
    MeetingPlatform *_platform = nullptr;
    Connectivity *_connectivity = nullptr;
    Wakelock *_wakelock = nullptr;
    std::unique_ptr<VideoChatApi> _videoChatApi;
    std::unique_ptr<VideoRoomController> _controller;
    std::unique_ptr<GroupRoomRoster> _roster;
    std::unique_ptr<CallEnding> _callEnding;
    std::unique_ptr<CallLifecycle> _lifecycle;
    ClockTimer *_heartTimer = nullptr;
    SheetMode _sheetMode = SheetMode::None;
    bool _started = false;
    bool _roundStarted = false;
    bool _hasExtended = false;
    int _extensionCount = 0;
    bool _isTimesUpShowing = false;
    bool _videoPausedForTimesUp = false;
    bool _audioPausedForTimesUp = false;
    bool _isSendingHeart = false;
    bool _ending = false;
};

} // namespace tovana

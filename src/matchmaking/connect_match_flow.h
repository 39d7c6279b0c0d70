#pragma once

#include "connect_choices.h"
#include "matchmaking_api.h"
#include "matchmaking_status.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <qqmlintegration.h>

#include <QCoroTask>

namespace tovana {

class AppServices;
class MatchmakingService;
class Preferences;
class ProfilePhotoUpload;

// The connect screen's match flow: the gates in their order (first intake
// phase, second intake phase, profile photo, camera and microphone, the
// community guidelines), then the ping and the queue join with its retries,
// or the party lobby. Every dialog, sheet and page the flow waits for is a
// prompt: the view shows the prompt named by `prompt` and answers it with
// answerPrompt(); the flow stays frozen (its flags set) until then. It gets
// the screen's current choices as values (setChoices) and tells the screen
// what to do with its camera, the guidelines and the wheel by signals.
class ConnectMatchFlow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("profile_photo_upload.h")
    QML_UNCREATABLE("Part of the connect screen")
    Q_PROPERTY(bool starting READ isStarting NOTIFY startingChanged)
    Q_PROPERTY(bool joining READ isJoining NOTIFY joiningChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY promptChanged)
    Q_PROPERTY(QVariantMap promptArguments READ promptArguments NOTIFY promptChanged)
    Q_PROPERTY(tovana::ProfilePhotoUpload *photo READ photo CONSTANT)
    // Whether the cards show their busy spinner: while the flow works, not
    // while it waits for a prompt's answer (nothing turns behind a dialog).
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY showsProgressChanged)
    // The queue service the waiting screen takes over while it is open.
    Q_PROPERTY(QObject *waitingService READ waitingService NOTIFY promptChanged)
public:
    static constexpr qint64 kBeforeQueueDelayMs = 300;
    static constexpr qint64 kCameraBackDelayMs = 500;
    static constexpr qint64 kPingStartLimitMs = 1000;
    static constexpr qint64 kPingPlayMs = 2000;
    static constexpr qint64 kSnackMs = 4000;
    static constexpr int kPhase2MinimumConnects = 5;
    static constexpr qint64 kPhase2QuietMs = 7LL * 24 * 60 * 60 * 1000;

    explicit ConnectMatchFlow(ConnectServices services, QObject *parent = nullptr);
    ~ConnectMatchFlow() override;

    [[nodiscard]] bool isStarting() const { return _starting; }
    [[nodiscard]] bool isJoining() const { return _joining; }
    [[nodiscard]] QString prompt() const { return _prompt; }
    [[nodiscard]] QVariantMap promptArguments() const { return _promptArguments; }
    [[nodiscard]] ProfilePhotoUpload *photo() const { return _photo; }
    [[nodiscard]] bool showsProgress() const { return _showsProgress; }
    [[nodiscard]] QObject *waitingService() const;
    [[nodiscard]] const std::optional<QString> &matchMode() const { return _matchMode; }
    // The screen's choices, read when the flow starts and at each step.
    void setChoices(const ConnectChoices &choices) { _choices = choices; }

    // A card or the Enter key: the whole flow, started without waiting.
    Q_INVOKABLE void startMatchFlow(bool solo, const QString &matchMode = {});
    // The whole flow; returns once it ended and the screen was reset.
    QCoro::Task<> run(bool solo, std::optional<QString> matchMode);
    // The view's answer to the shown prompt (closing it in any way).
    Q_INVOKABLE void answerPrompt(const QVariant &answer = {});
    Q_INVOKABLE void openSettings();
    // Community groups: no gates, also while a flow runs.
    Q_INVOKABLE void joinRoom();
    Q_INVOKABLE void createRoom();

    // The join's filters from the screen's choices.
    [[nodiscard]] MatchmakingJoinRequest joinRequest(const QString &token, const QString &intention, bool force) const;
    [[nodiscard]] static QString phase1Key(const QString &userId);
    [[nodiscard]] static QString connectsKey(const QString &userId);
    [[nodiscard]] static QString phase2PromptedKey(const QString &userId);

Q_SIGNALS:
    void startingChanged();
    void joiningChanged();
    void promptChanged();
    void showsProgressChanged();
    void promptAnswered(const QVariant &answer);
    void snackRequested(const QString &text, int durationMs);
    // Not waited for: the flow has already ended when it shows.
    void permissionsDialogRequested();
    // A page opened without waiting for it.
    void pageRequested(const QString &name, const QVariantMap &arguments);
    // The camera behind the screen is let go before the call road takes it.
    void cameraReleaseRequested();
    // The person accepted the community guidelines.
    void guidelinesAccepted();
    // The flow came back from the queue or the lobby: the screen resets its
    // wheel and brings its camera back once nobody else holds it.
    void returned();

private:
    QCoro::Task<QVariant> _ask(QString kind, QVariantMap arguments = {});
    // The questionnaire's page, pushed for its result: the result it closes
    // with answers the prompt (true only from its completion).
    QCoro::Task<bool> _askIntake(QString origin, int phase);
    QCoro::Task<> _answerWithRouteResult(QString page, QVariantMap arguments);
    [[nodiscard]] AppServices &_root() const;
    // Still there and not going: a flow being destroyed answers its prompt
    // so the waiting coroutine ends, and that must stop at once.
    [[nodiscard]] static bool _live(const QPointer<ConnectMatchFlow> &self) { return self && !self->_closing; }
    QCoro::Task<bool> _checkPhase1OrShowGate();
    QCoro::Task<bool> _shouldShowPhase2Gate();
    QCoro::Task<bool> _passPermissionGate();
    QCoro::Task<> _playPing();
    QCoro::Task<> _startSoloMatchmaking(QString intention, bool mock);
    QCoro::Task<MatchmakingJoinResult> _attemptMatchmaking(QString token, QString intention);
    // What a group retry or a refreshed retry answered, handled as a first answer.
    QCoro::Task<MatchmakingJoinResult> _attemptWithRefresh(QString token, QString intention);
    QCoro::Task<> _waitInQueue(MatchmakingService *service, QString token, QString intention);
    QCoro::Task<> _showAuthErrorAndRedirect();
    void _setStarting(bool starting);
    void _setJoining(bool joining);
    [[nodiscard]] Clock &clock() const;
    [[nodiscard]] Preferences &_store() const;

    ConnectServices _services;
    ConnectChoices _choices;
    bool _closing = false;
    bool _starting = false;
    bool _joining = false;
    ProfilePhotoUpload *_photo; // child
    bool _showsProgress = false;
    std::optional<QString> _matchMode;
    QString _prompt;
    QVariantMap _promptArguments;
    QPointer<MatchmakingService> _waitingService;
};

} // namespace tovana

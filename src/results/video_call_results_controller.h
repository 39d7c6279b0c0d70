#pragma once

#include "call/video_session_result.h"
#include "call/video_transcript.h"
#include "clips/clip_models.h"
#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The controller of the screen a matched call ends on. It polls the call's
// transcript, loads the room's clips, reads and sends the friend request to
// the partner, and opens the chat about the call. Every load runs at once
// when the screen opens; a result that arrives after the screen closed is
// dropped.
class VideoCallResultsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QVariantMap arguments READ arguments WRITE setArguments NOTIFY argumentsChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY argumentsChanged)
    Q_PROPERTY(QString avatarInitial READ avatarInitial NOTIFY argumentsChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY argumentsChanged)
    Q_PROPERTY(bool showPartnerSection READ showPartnerSection NOTIFY argumentsChanged)
    Q_PROPERTY(QString addFriendLabel READ addFriendLabel NOTIFY argumentsChanged)
    Q_PROPERTY(QString acceptRequestLabel READ acceptRequestLabel NOTIFY argumentsChanged)
    // "You blocked Sam.", or empty when nobody was blocked.
    Q_PROPERTY(QString blockedNote READ blockedNote NOTIFY argumentsChanged)
    // The partner's own friend request waits for the person's answer: the
    // section offers to accept it rather than to send one.
    Q_PROPERTY(bool partnerAsked READ partnerAsked NOTIFY partnerAskedChanged)
    Q_PROPERTY(bool isLoadingInsights READ isLoadingInsights NOTIFY isLoadingInsightsChanged)
    Q_PROPERTY(QString insightsError READ insightsError NOTIFY insightsErrorChanged)
    Q_PROPERTY(bool isTooShort READ isTooShort NOTIFY isTooShortChanged)
    Q_PROPERTY(QString transcriptStatus READ transcriptStatus NOTIFY transcriptChanged)
    Q_PROPERTY(int progressPercent READ progressPercent NOTIFY transcriptChanged)
    Q_PROPERTY(bool hasInsights READ hasInsights NOTIFY transcriptChanged)
    Q_PROPERTY(bool canTalkToTovana READ canTalkToTovana NOTIFY transcriptChanged)
    Q_PROPERTY(QString sessionStatusText READ sessionStatusText NOTIFY argumentsChanged)
    Q_PROPERTY(QString endedAtText READ endedAtText NOTIFY argumentsChanged)
    Q_PROPERTY(QString loadingLine READ loadingLine NOTIFY transcriptChanged)
    Q_PROPERTY(bool showUsuallyReady READ showUsuallyReady NOTIFY transcriptChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY transcriptChanged)
    Q_PROPERTY(QVariantList insightCards READ insightCards NOTIFY transcriptChanged)
    Q_PROPERTY(int highlightCount READ highlightCount NOTIFY highlightsChanged)
    Q_PROPERTY(QVariantList highlightTiles READ highlightTiles NOTIFY highlightsChanged)
    Q_PROPERTY(bool friendRequestSent READ friendRequestSent NOTIFY friendRequestSentChanged)
    Q_PROPERTY(bool isSendingFriendRequest READ isSendingFriendRequest NOTIFY isSendingFriendRequestChanged)
    Q_PROPERTY(bool friendRequestFailed READ friendRequestFailed NOTIFY friendRequestFailedChanged)
    Q_PROPERTY(bool isAlreadyFriends READ isAlreadyFriends NOTIFY isAlreadyFriendsChanged)

public:
    static inline const QString kInsightsErrorText = QStringLiteral("Unable to load conversation insights");
    static inline const QString kFindNewResult = QStringLiteral("find_new");

    explicit VideoCallResultsController(QObject *parent = nullptr);
    VideoCallResultsController(AppServices &services, VideoSessionResult result, QObject *parent = nullptr);
    ~VideoCallResultsController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantMap arguments() const { return _arguments; }
    // The route's arguments: "sessionId", "roomId", "durationMs", "endReason"
    // (the reason's name), "participants", "endedAt", "partnerId", "partnerName".
    void setArguments(const QVariantMap &arguments);
    [[nodiscard]] const VideoSessionResult &result() const { return _result; }
    [[nodiscard]] static VideoSessionResult resultFromArguments(const QVariantMap &arguments);

    [[nodiscard]] QString headline() const;
    [[nodiscard]] QString avatarInitial() const;
    [[nodiscard]] QString durationText() const;
    [[nodiscard]] bool showPartnerSection() const;
    [[nodiscard]] QString addFriendLabel() const;
    [[nodiscard]] QString acceptRequestLabel() const;
    [[nodiscard]] QString blockedNote() const;
    [[nodiscard]] bool partnerAsked() const { return _partnerRequestId.has_value(); }
    [[nodiscard]] bool isLoadingInsights() const { return _isLoadingInsights; }
    [[nodiscard]] QString insightsError() const { return _insightsError.value_or(QString()); }
    [[nodiscard]] bool isTooShort() const { return _isTooShort; }
    [[nodiscard]] const std::optional<VideoTranscriptData> &transcriptData() const { return _transcriptData; }
    [[nodiscard]] QString transcriptStatus() const;
    [[nodiscard]] int progressPercent() const;
    [[nodiscard]] bool hasInsights() const { return _transcriptData && _transcriptData->insights; }
    [[nodiscard]] bool canTalkToTovana() const;
    [[nodiscard]] QString sessionStatusText() const;
    [[nodiscard]] QString endedAtText() const;
    [[nodiscard]] QString loadingLine() const;
    [[nodiscard]] bool showUsuallyReady() const;
    [[nodiscard]] QString summaryText() const;
    [[nodiscard]] QVariantList insightCards() const;
    [[nodiscard]] const QList<ClipItem> &highlights() const { return _highlights; }
    // One map per clip: "caption", "subtitle", "thumbnailUrl".
    [[nodiscard]] QVariantList highlightTiles() const;
    [[nodiscard]] int highlightCount() const { return int(_highlights.size()); }
    [[nodiscard]] bool friendRequestSent() const { return _friendRequestSent; }
    [[nodiscard]] bool isSendingFriendRequest() const { return _isSendingFriendRequest; }
    [[nodiscard]] bool friendRequestFailed() const { return _friendRequestFailed; }
    [[nodiscard]] bool isAlreadyFriends() const { return _isAlreadyFriends; }

    // Starts the loads of an opened screen; once.
    Q_INVOKABLE void start();
    Q_INVOKABLE void sendFriendRequest();
    Q_INVOKABLE void acceptPartnerRequest();
    Q_INVOKABLE void findSomeoneNew();
    Q_INVOKABLE void talkToTovana();
    Q_INVOKABLE void done();
    // The picker's "Share" on the clip at this place of the list.
    Q_INVOKABLE void sendClipShareRequest(int index);
    // The screen is gone: later results change nothing.
    Q_INVOKABLE void close();
    [[nodiscard]] QString buildTovanaContext() const;

Q_SIGNALS:
    void servicesChanged();
    void argumentsChanged();
    void isLoadingInsightsChanged();
    void insightsErrorChanged();
    void isTooShortChanged();
    void transcriptChanged();
    void highlightsChanged();
    void friendRequestSentChanged();
    void isSendingFriendRequestChanged();
    void friendRequestFailedChanged();
    void isAlreadyFriendsChanged();
    void partnerAskedChanged();
    // The screen closes (through the navigator, which the controller
    // drives itself); result is "find_new" or empty.
    void closeRequested(const QString &result);
    void clipPickerCloseRequested();
    // A snack bar for the person: kind is "error" or "brand".
    void snackBarRequested(const QString &message, const QString &kind, int durationMs);

private:
    [[nodiscard]] bool isShown() const { return _started && !_closed; }
    void track(const QString &event, const QVariantMap &properties) const;
    void setLoadingInsights(bool loading);
    void leaveScreen();
    QCoro::Task<> _loadTranscriptData();
    QCoro::Task<> _loadHighlights();
    QCoro::Task<> _checkExistingFriendStatus();
    QCoro::Task<> _sendFriendRequest();
    QCoro::Task<> _acceptPartnerRequest();
    void _setAlreadyFriends();
    QCoro::Task<> _sendClipShareRequest(ClipItem clip);

    QPointer<AppServices> _services;
    QVariantMap _arguments;
    VideoSessionResult _result;
    bool _started = false;
    bool _closed = false;
    std::optional<VideoTranscriptData> _transcriptData;
    bool _isLoadingInsights = true;
    std::optional<QString> _insightsError;
    bool _isTooShort = false;
    QList<ClipItem> _highlights;
    bool _friendRequestSent = false;
    bool _isSendingFriendRequest = false;
    bool _friendRequestFailed = false;
    bool _isAlreadyFriends = false;
    std::optional<QString> _partnerRequestId;
};

} // namespace tovana

#pragma once

#include "call/video_room.h"
#include "clips/clip_models.h"
#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tovana {

class ClockTimer;
class DesktopBackground;

// The session detail's clips tab. The room's clips are read and the state
// decided from them: none (no clips of a short room, or all failed),
// generating (no clips yet of a room of a minute or more), rendering (a
// clip still in preparation), ready, or error. While generating or
// rendering it polls with growing delays (10, 15, 20, 25, then 30 s) on the
// Clock, at most 30 polls and 300 s from the first start; a minimised or
// hidden window pauses the poll and its return reloads. Retry gives a fresh
// budget. The partner named on a clip approves or declines it; a completed,
// approved clip can be shared (a request to the partner) and played.
class ClipsTabController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QVariantMap room READ roomJson WRITE setRoom NOTIFY roomChanged)
    Q_PROPERTY(QString partnerUserId READ partnerUserId WRITE setPartnerUserId NOTIFY roomChanged)
    // "loading", "generating", "rendering", "ready", "none" or "error".
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    // Per clip: "clipId", "caption", "thumbnailUrl", "categoryChip",
    // "durationText", "completed", "failed", "inPreparation",
    // "awaitingMyConsent", "canShare", "canPlay".
    Q_PROPERTY(QVariantList clips READ clipRows NOTIFY clipsChanged)

public:
    enum class State { loading, generating, rendering, ready, none, error };
    static constexpr int kMaxPolls = 30;
    static constexpr qint64 kPollBudgetSeconds = 300;
    static constexpr qint64 kShortestRoomSeconds = 60;

    explicit ClipsTabController(QObject *parent = nullptr);
    ~ClipsTabController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantMap roomJson() const { return _roomJson; }
    void setRoom(const QVariantMap &room);
    void setVideoRoom(const VideoRoom &room);
    [[nodiscard]] QString partnerUserId() const { return _partnerUserId; }
    void setPartnerUserId(const QString &id);
    // Tests hand in their own; the process's by default.
    void setDesktopBackground(DesktopBackground *background);

    [[nodiscard]] State state() const { return _state; }
    [[nodiscard]] QString stateName() const;
    [[nodiscard]] QString errorMessage() const { return _errorMessage; }
    [[nodiscard]] QVariantList clipRows() const;
    [[nodiscard]] const QList<ClipItem> &clipItems() const { return _clips; }
    [[nodiscard]] int pollCount() const { return _pollCount; }
    [[nodiscard]] bool isPolling() const;

    // The delay before poll n+1, n polls having fired: 10 s, then 5 s more
    // each time up to 30 s.
    [[nodiscard]] static qint64 pollDelaySeconds(int pollCount);

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void approve(const QString &clipId);
    Q_INVOKABLE void decline(const QString &clipId);
    Q_INVOKABLE void share(const QString &clipId);
    Q_INVOKABLE void play(const QString &clipId);

    QCoro::Task<> loadClips();
    QCoro::Task<> handleConsent(QString clipId, bool approved);
    QCoro::Task<> shareClip(QString clipId);

Q_SIGNALS:
    void servicesChanged();
    void roomChanged();
    void stateChanged();
    void clipsChanged();
    // A snack bar: tone "success", "error", "warning" or "brand".
    void notice(const QString &text, const QString &tone);

private:
    void _setState(State state);
    void _resolveState();
    void _startPolling();
    void _schedulePoll();
    void _cancelPolling();
    void _onPollTimer();
    void _stopPolling();
    void _onPausedChanged(bool paused);
    [[nodiscard]] bool _awaitingMyConsent(const ClipItem &clip) const;
    [[nodiscard]] std::optional<ClipItem> _clip(const QString &clipId) const;

    QPointer<AppServices> _services;
    QPointer<DesktopBackground> _background;
    QVariantMap _roomJson;
    VideoRoom _room;
    QString _partnerUserId;
    QList<ClipItem> _clips;
    State _state = State::loading;
    QString _errorMessage;
    ClockTimer *_pollTimer = nullptr;
    int _pollCount = 0;
    std::optional<qint64> _pollStartedAtMs;
    bool _open = false;
    std::optional<QString> _currentUserId;
};

} // namespace tovana

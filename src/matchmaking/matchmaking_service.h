#pragma once

#include "matchmaking_api.h"
#include "matchmaking_status.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <optional>

namespace tovana {

class Clock;
class ClockTimer;

// One person's place in the matchmaking queue: joins with the person's
// filters, polls the status every 2 seconds until a status ends the search,
// pauses and resumes with the app's lifecycle and leaves with a reason. The
// screen that joins makes one per join attempt and hands it to the waiting
// screen, which listens to `changed`.
class MatchmakingService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kPollIntervalMs = 2000;
    // Polls in a row that got no answer before the service counts as out of
    // reach (it keeps polling: the next answer brings it back).
    static constexpr int kUnreachableAfterFailedPolls = 2;

    // The api must outlive the service.
    explicit MatchmakingService(MatchmakingApi &api, Clock *clock = nullptr, QObject *parent = nullptr);
    ~MatchmakingService() override;

    QCoro::Task<MatchmakingJoinResult> startMatchmaking(MatchmakingJoinRequest request);
    void pausePolling();
    QCoro::Task<> resumePolling(QString token);
    QCoro::Task<> checkStatusNow(QString token);
    QCoro::Task<> stopMatchmaking(QString reason, QString token);
    // Stops the polling and goes quiet; does not leave the queue.
    void dispose();

    [[nodiscard]] const std::optional<MatchmakingStatus> &currentStatus() const { return _currentStatus; }
    [[nodiscard]] bool isSearching() const { return _isSearching; }
    [[nodiscard]] const std::optional<QString> &queueSessionId() const { return _queueSessionId; }
    [[nodiscard]] bool isPolling() const;
    // False while the status polls get no answer at all.
    [[nodiscard]] bool isReachable() const { return _failedPolls < kUnreachableAfterFailedPolls; }
    // Whether this search went through a time without answers.
    [[nodiscard]] bool wasUnreachable() const { return _wasUnreachable; }

Q_SIGNALS:
    void changed();

private:
    void _startPolling(const QString &token);
    void _cancelTimer();
    QCoro::Task<> _poll(QString token, quint64 generation);
    // Takes a status that belongs to the running search; false when it came
    // too late (the search was stopped, ended or started again meanwhile).
    bool _apply(const MatchmakingStatus &status, quint64 generation, const char *source);
    void _notify();
    void _pollAnswered(bool answered);

    MatchmakingApi &_api;
    Clock *_clock;
    QPointer<ClockTimer> _pollingTimer;
    std::optional<MatchmakingStatus> _currentStatus;
    bool _isSearching = false;
    std::optional<QString> _queueSessionId;
    // Ticks do not wait for one another, so an answer can land after the
    // search stopped or ended: each request carries the generation it was
    // sent in, and only answers of the current one count.
    quint64 _generation = 0;
    bool _disposed = false;
    int _failedPolls = 0;
    bool _wasUnreachable = false;
};

} // namespace tovana

#pragma once

#include "platform/app_lifecycle.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace tovana {

class ClockTimer;

// How long the person keeps an AI-chat session's screen open in the
// foreground, per chat session id, across visits and restarts. Totals are
// stored under "screen_time_<session id>" in whole seconds; the end of each
// visit reports one "chat_screen_time" event.
class ScreenTimeTracker : public QObject
{
    Q_OBJECT
public:
    static ScreenTimeTracker &instance();
    // A fresh tracker (tests); the old one stops observing.
    static void resetForTesting();

    // Idempotent: observes the app lifecycle and saves every 30 seconds.
    void initialize();
    void startSession(const QString &sessionId);
    void stopSession(const QString &sessionId);
    // Seconds counted for a session visited in this process; 0 otherwise.
    [[nodiscard]] qint64 getSessionScreenTime(const QString &sessionId) const;

    void didChangeAppLifecycleState(AppLifecycle::State state);

    // "1h 2m 5s", "2m 5s" or "42s".
    [[nodiscard]] static QString formatDuration(qint64 seconds);

    static constexpr qint64 kSaveIntervalMs = 30'000;

private:
    struct SessionTimeData
    {
        qint64 sessionFirstOpenedMs = 0;
        qint64 lastActiveMs = 0;
        qint64 sessionTotalSeconds = 0;
        bool active = false;
        // Time is counted only while this is set: a return through hidden or
        // paused states never adds the time spent away.
        bool inForeground = true;
        int visitNumber = 0;
        qint64 visitStartMs = 0;
    };

    explicit ScreenTimeTracker(QObject *parent = nullptr);

    void _loadStoredSessionTime(const QString &sessionId);
    void _saveAllSessionTimes();
    void _saveSessionTime(const QString &sessionId, qint64 seconds);
    void _reportScreenTimeToMixpanel(const QString &sessionId, const SessionTimeData &data, qint64 visitSeconds);
    [[nodiscard]] static qint64 uncountedSeconds(const SessionTimeData &data, qint64 nowMs);

    QHash<QString, SessionTimeData> _sessions;
    QHash<QString, int> _visitCounts;
    bool _initialized = false;
    bool _appInForeground = true;
    ClockTimer *_saveTimer = nullptr;
};

} // namespace tovana

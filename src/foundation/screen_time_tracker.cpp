/*
 * Keeps one in-memory record per session id, made of seconds already counted plus a mark
 * (lastActiveMs) from which the running span is measured. startSession puts a new record in place
 * and adds the stored total to it; lifecycle changes and stopSession fold the running span into
 * the total. Periodic saves and reads add that span on the fly through uncountedSeconds and leave
 * the record as it was. Until initialize() has run, no lifecycle change is observed and no
 * periodic save happens.
 */
#include "screen_time_tracker.h"

#include "platform/service_parts.h"

#include "mixpanel_analytics_service.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"

#include <QDateTime>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcScreenTime, "tovana.foundation.screentime")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
QString storeKey(const QString &sessionId)
{
    return u"screen_time_"_s + sessionId;
}

QDateTime localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Minutes with two decimals, so 90 seconds gives "1.50".
QString minutesText(qint64 seconds)
{
    return QString::number(double(seconds) / 60.0, 'f', 2);
}
} // namespace

ScreenTimeTracker::ScreenTimeTracker(QObject *parent)
    : QObject(parent)
{
}

ScreenTimeTracker &ScreenTimeTracker::instance()
{
    return ServiceParts::current().get<ScreenTimeTracker>(
        [] { return std::unique_ptr<ScreenTimeTracker>(new ScreenTimeTracker()); });
}

void ScreenTimeTracker::resetForTesting()
{
    ServiceParts::current().set(std::shared_ptr<ScreenTimeTracker>(new ScreenTimeTracker()));
}

void ScreenTimeTracker::initialize()
{
    // A second pass would connect the lifecycle handler again and start another save timer.
    if (_initialized)
        return;
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            &ScreenTimeTracker::didChangeAppLifecycleState);
    // The signal tells only of later changes, so the state at this moment has to be read directly.
    _appInForeground = AppLifecycle::instance().current() == AppLifecycle::State::Resumed;
    _initialized = true;
    _saveTimer = Clock::instance().createTimer(this);
    _saveTimer->setSingleShot(false);
    connect(_saveTimer, &ClockTimer::timeout, this, &ScreenTimeTracker::_saveAllSessionTimes);
    _saveTimer->start(kSaveIntervalMs);
}

// The running span in whole seconds, cut down rather than rounded: 90,900 ms gives 90. A stopped
// or backgrounded record has no running span, and a clock that was set back gives 0 instead of a
// negative time.
qint64 ScreenTimeTracker::uncountedSeconds(const SessionTimeData &data, qint64 nowMs)
{
    if (!data.active || !data.inForeground)
        return 0;
    return std::max<qint64>(0, nowMs - data.lastActiveMs) / 1000;
}

void ScreenTimeTracker::startSession(const QString &sessionId)
{
    const auto now = Clock::instance().nowMs();
    // Visit numbers live in memory, apart from the session records that each start replaces, so
    // they begin at 1 again in a new process.
    const int visit = _visitCounts.value(sessionId, 0) + 1;
    _visitCounts.insert(sessionId, visit);

    SessionTimeData data;
    data.sessionFirstOpenedMs = now;
    data.lastActiveMs = now;
    data.sessionTotalSeconds = 0;
    data.active = true;
    // A visit begun while the app is in the background counts nothing until the next Resumed.
    data.inForeground = _appInForeground;
    data.visitNumber = visit;
    data.visitStartMs = now;
    _sessions.insert(sessionId, data);

    // The stored total lands on the record just put in place.
    _loadStoredSessionTime(sessionId);
}

void ScreenTimeTracker::_loadStoredSessionTime(const QString &sessionId)
{
    try {
        // A session with nothing stored starts from 0. A failed read is logged and the visit goes
        // on, its total then covering this visit alone.
        const auto stored = KeyValueStore::instance().getInt(storeKey(sessionId)).value_or(0);
        const auto it = _sessions.find(sessionId);
        if (it != _sessions.end())
            it->sessionTotalSeconds += stored;
    } catch (const std::exception &e) {
        qCWarning(lcScreenTime).noquote()
            << u"Error loading screen time for session %1: %2"_s.arg(sessionId, QString::fromUtf8(e.what()));
    }
}

void ScreenTimeTracker::didChangeAppLifecycleState(AppLifecycle::State state)
{
    const auto now = Clock::instance().nowMs();
    // Every state other than Resumed ends the running span.
    const bool resumed = state == AppLifecycle::State::Resumed;
    _appInForeground = resumed;
    for (auto it = _sessions.begin(); it != _sessions.end(); ++it) {
        auto &data = it.value();
        if (!data.active)
            continue;
        if (resumed) {
            // A repeated Resumed must not move the mark, or the span since the earlier one would
            // be lost.
            if (!data.inForeground) {
                data.lastActiveMs = now;
                data.inForeground = true;
            }
        } else if (data.inForeground) {
            // Has to come before inForeground is cleared, because uncountedSeconds gives 0 for a
            // backgrounded record. A second non-resumed state in a row then finds the flag down
            // and adds nothing.
            data.sessionTotalSeconds += uncountedSeconds(data, now);
            data.lastActiveMs = now;
            data.inForeground = false;
        }
    }
    // Leaving the screen this far stores the totals at once instead of waiting for the next timer
    // tick.
    if (state == AppLifecycle::State::Paused || state == AppLifecycle::State::Detached)
        _saveAllSessionTimes();
}

// Writes full totals without touching the records, so no span is counted twice. With 100 seconds
// counted and the mark 30 seconds back it stores 130, and 30 seconds later 160, while the record
// still says 100.
void ScreenTimeTracker::_saveAllSessionTimes()
{
    const auto now = Clock::instance().nowMs();
    for (auto it = _sessions.cbegin(); it != _sessions.cend(); ++it)
        _saveSessionTime(it.key(), it->sessionTotalSeconds + uncountedSeconds(*it, now));
}

void ScreenTimeTracker::_saveSessionTime(const QString &sessionId, qint64 seconds)
{
    // A failed write is only logged. Since the whole total is written and not an increment, the
    // next successful save makes up for it.
    try {
        KeyValueStore::instance().setInt(storeKey(sessionId), seconds);
    } catch (const std::exception &e) {
        qCWarning(lcScreenTime).noquote()
            << u"Error saving screen time for session %1: %2"_s.arg(sessionId, QString::fromUtf8(e.what()));
    }
}

void ScreenTimeTracker::stopSession(const QString &sessionId)
{
    const auto it = _sessions.find(sessionId);
    // An unknown or already stopped session is left alone, so a visit is reported once however
    // often it is stopped.
    if (it == _sessions.end() || !it->active)
        return;
    const auto now = Clock::instance().nowMs();
    // The span must be added while the record is still active; afterwards uncountedSeconds would
    // give 0.
    it->sessionTotalSeconds += uncountedSeconds(*it, now);
    it->active = false;
    it->lastActiveMs = now;
    // The visit's length is wall time from start to stop, background included, unlike the total. A
    // 600-second visit with 240 seconds in the background reports 600 but adds about 360 to the
    // total.
    const qint64 visitSeconds = std::max<qint64>(0, now - it->visitStartMs) / 1000;
    _saveSessionTime(sessionId, it->sessionTotalSeconds);
    _reportScreenTimeToMixpanel(sessionId, *it, visitSeconds);
}

qint64 ScreenTimeTracker::getSessionScreenTime(const QString &sessionId) const
{
    const auto it = _sessions.constFind(sessionId);
    if (it == _sessions.cend())
        return 0;
    return it->sessionTotalSeconds + uncountedSeconds(*it, Clock::instance().nowMs());
}

void ScreenTimeTracker::_reportScreenTimeToMixpanel(const QString &sessionId, const SessionTimeData &data,
                                                    qint64 visitSeconds)
{
    // The total is already stored when this runs, and an exception from the analytics call ends
    // here in a log line.
    try {
        const auto now = Clock::instance().nowMs();
        MixpanelAnalyticsService::instance().track(
            u"chat_screen_time"_s, QVariantMap{
                                       {u"visit_number"_s, data.visitNumber},
                                       {u"visit_duration_seconds"_s, visitSeconds},
                                       {u"visit_duration_minutes"_s, minutesText(visitSeconds)},
                                       {u"visit_duration_formatted"_s, formatDuration(visitSeconds)},
                                       {u"visit_start"_s, localTime(data.visitStartMs)},
                                       {u"visit_end"_s, localTime(now)},
                                       {u"session_id"_s, sessionId},
                                       {u"session_total_seconds"_s, data.sessionTotalSeconds},
                                       {u"session_total_minutes"_s, minutesText(data.sessionTotalSeconds)},
                                       {u"session_total_formatted"_s, formatDuration(data.sessionTotalSeconds)},
                                       {u"session_first_opened"_s, localTime(data.sessionFirstOpenedMs)},
                                       {u"is_first_visit"_s, data.visitNumber == 1},
                                       {u"is_return_visit"_s, data.visitNumber > 1},
                                       {u"total_visits"_s, data.visitNumber},
                                   });
        qCDebug(lcScreenTime).noquote() << u"📊 Screen time - Visit #%1: %2 | Total: %3 for session %4"_s.arg(
            QString::number(data.visitNumber), formatDuration(visitSeconds), formatDuration(data.sessionTotalSeconds),
            sessionId);
    } catch (const std::exception &e) {
        qCWarning(lcScreenTime).noquote()
            << u"Error reporting screen time to Mixpanel: %1"_s.arg(QString::fromUtf8(e.what()));
    }
}

QString ScreenTimeTracker::formatDuration(qint64 seconds)
{
    const auto hours = seconds / 3600;
    const auto minutes = (seconds % 3600) / 60;
    const auto rest = seconds % 60;
    // Once a larger unit shows, the smaller ones stay even at zero: 7200 gives "2h 0m 0s" and 60
    // gives "1m 0s".
    if (hours > 0)
        return u"%1h %2m %3s"_s.arg(hours).arg(minutes).arg(rest);
    if (minutes > 0)
        return u"%1m %2s"_s.arg(minutes).arg(rest);
    return u"%1s"_s.arg(rest);
}

} // namespace tovana

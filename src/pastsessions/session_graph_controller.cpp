/*
 * Drives the overview screen of one past session: it loads the overview, works out start, duration
 * and mood points, and asks the server for a new summary when needed. open() starts
 * getSessionOverView(), which may schedule one automatic refresh if the texts are still
 * placeholders. That refresh, like a manual one, runs onRefreshSummary(), which triggers the work
 * and then calls getSessionOverView() again after set delays. _closed, _refreshing and
 * _autoRefreshed keep these overlapping coroutines apart, and a QPointer tells them after a wait
 * whether the controller still exists.
 */
#include "session_graph_controller.h"

#include "foundation/app_services.h"
#include "foundation/json_read.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/screen_time_tracker.h"
#include "foundation/toast_hub.h"
#include "foundation/token_provider.h"
#include "past_session_history.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "session_overview_texts.h"
#include "shell/app_navigator.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSessionGraph, "tovana.pastsessions.overview")

using namespace Qt::StringLiterals;

namespace tovana {

SessionGraphController::SessionGraphController(QObject *parent)
    : QObject(parent)
{
}

SessionGraphController::SessionGraphController(AppServices &services, QString sessionId, double startSeconds,
                                               QString title, QObject *parent)
    : QObject(parent)
    , _sessionId(std::move(sessionId))
    , _startSeconds(startSeconds)
    , _title(std::move(title))
{
    // Goes through the setter so that the request object is created along with the services
    // pointer.
    setServices(&services);
}

SessionGraphController::~SessionGraphController() = default;

void SessionGraphController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    // The request object is tied to one services instance and is replaced with it. It is null
    // exactly when the services passed in are, so a check of _services before a request covers
    // both.
    _requests = services ? std::make_unique<ApiRequests>(*services) : nullptr;
    Q_EMIT servicesChanged();
}

void SessionGraphController::setStartSeconds(double seconds)
{
    // qFuzzyCompare is relative and of no use against 0, hence the shift by one. For a time around
    // 1.7 billion seconds, differences below about 2 ms count as equal.
    if (qFuzzyCompare(_startSeconds + 1, seconds + 1))
        return;
    _startSeconds = seconds;
    Q_EMIT startChanged();
}

QString SessionGraphController::displayTitle() const
{
    return _title.isEmpty() ? u"Therapy Session"_s : _title;
}

QString SessionGraphController::dateText() const
{
    return SessionOverviewTexts::formattedDate(_startSeconds);
}

QString SessionGraphController::timeText() const
{
    return SessionOverviewTexts::formattedTime(_startSeconds);
}

QString SessionGraphController::durationText() const
{
    return SessionOverviewTexts::formatDuration(_durationSeconds);
}

int SessionGraphController::messageCount() const
{
    return _overview ? int(_overview->totalMessages.value_or(0)) : 0;
}

bool SessionGraphController::summaryGenerating() const
{
    // Null stands for an overview not loaded yet; the shared text rules decide what that shows.
    return SessionOverviewTexts::summaryShowsGenerating(_overview ? &*_overview : nullptr);
}

QString SessionGraphController::summaryMarkdown() const
{
    // A blank line between the parts makes each a paragraph of its own in Markdown.
    return _overview ? _overview->sessionSummary.join(u"\n\n"_s) : QString();
}

bool SessionGraphController::summaryLong() const
{
    return SessionOverviewTexts::isLong(summaryMarkdown(), SessionOverviewTexts::kLongSummaryCharacters);
}

bool SessionGraphController::takeawaysGenerating() const
{
    return SessionOverviewTexts::takeawaysShowGenerating(_overview ? &*_overview : nullptr);
}

QString SessionGraphController::takeawaysMarkdown() const
{
    return _overview ? _overview->takeaways : QString();
}

bool SessionGraphController::takeawaysLong() const
{
    return SessionOverviewTexts::isLong(takeawaysMarkdown(), SessionOverviewTexts::kLongTakeawaysCharacters);
}

QString SessionGraphController::lastGeneratedText() const
{
    return _lastRefresh ? u"Last generated: "_s + SessionOverviewTexts::lastGeneratedText(*_lastRefresh) : QString();
}

QVariantList SessionGraphController::moodPointList() const
{
    QVariantList points;
    for (const auto &point : _moodPoints)
        points.append(point);
    return points;
}

void SessionGraphController::toast(const QString &message)
{
    if (_services)
        _services->toastHub().showToast(message);
}

void SessionGraphController::track(const QString &event, QVariantMap properties)
{
    // The map is taken by value, so the caller's stays as it was. These two keys replace entries
    // of the same name.
    properties.insert(u"session_id"_s, _sessionId);
    properties.insert(u"source"_s, u"session_graph_screen"_s);
    if (_services)
        _services->productAnalytics().track(event, properties);
}

void SessionGraphController::open()
{
    // Opens once: _opened is set on the first call and not lowered by close(). Without services it
    // stays unset, so a later call can still open.
    if (_opened || !_services)
        return;
    _opened = true;
    _openedAtMs = _services->clock().nowMs();
    track(u"session_details_opened"_s, {});
    detach(getSessionOverView(), lcSessionGraph());
}

void SessionGraphController::close()
{
    if (_closed)
        return;
    _closed = true;
    // The closing event needs an opening time to count from, so a screen that never opened sends
    // none.
    if (_opened && _services) {
        QVariantMap properties;
        properties.insert(u"time_spent_seconds"_s, (_services->clock().nowMs() - _openedAtMs) / 1000);
        properties.insert(u"session_duration_seconds"_s, _durationSeconds);
        track(u"session_details_closed"_s, properties);
    }
}

void SessionGraphController::back()
{
    auto &navigator = AppNavigator::instance();
    // With no page to return to, the home page replaces the stack instead of leaving the person
    // stuck here.
    if (navigator.canPop())
        navigator.pop();
    else
        navigator.pushAndRemoveUntil(u"ChatHomeWrapper"_s);
}

void SessionGraphController::refreshSummary()
{
    // A refresh already running, manual or automatic, absorbs further taps.
    if (_refreshing || !_services)
        return;
    detach(onRefreshSummary(), lcSessionGraph());
}

// Loads the overview, publishes it, then fills in a missing duration. It serves both the first
// load and the re-reads during a refresh, so what it sets must bear being set again.
QCoro::Task<> SessionGraphController::getSessionOverView()
{
    if (!_services)
        co_return;
    QPointer<SessionGraphController> self(this);
    if (_closed)
        co_return;
    SessionOverViewModel read;
    try {
        auto reading = _requests->getSessionOverviewWithScore(_sessionId);
        read = co_await std::move(reading);
    } catch (const std::exception &e) {
        if (self)
            qCWarning(lcSessionGraph).noquote() << u"Session overview failed: "_s + QString::fromUtf8(e.what());
        // A failed read ends here with the previous overview still in place, and the exception
        // does not reach the refresh loop that may be waiting on this call.
        co_return;
    }
    if (!self || _closed)
        co_return;

    _overview = read;
    const qint64 screenTime = ScreenTimeTracker::instance().getSessionScreenTime(_sessionId);
    // Locally measured screen time wins from one second up; otherwise the server's duration is
    // used. Measured 90 against a reported 300 shows 90, while measured 0 shows 300.
    _durationSeconds = screenTime >= 1 ? screenTime : static_cast<qint64>(read.sessionDuration.value_or(0));
    // A start already known is kept; the server's time only fills a gap. Dividing by 1000.0 keeps
    // the fraction of a second.
    if (_startSeconds <= 0 && read.startTime) {
        const QDateTime start = JsonRead::isoDateTime(*read.startTime);
        if (start.isValid())
            setStartSeconds(start.toMSecsSinceEpoch() / 1000.0);
    }
    _moodPoints = SessionOverviewTexts::moodPoints(read.sentimentScores);
    // Sent before the duration fallbacks, so the rest of the overview appears without waiting for
    // the chat history.
    Q_EMIT overviewChanged();

    // Two fallbacks, the cheaper one first: the span between start and end needs no request,
    // whereas the message times mean reading the history.
    if (_durationSeconds == 0) {
        if (const auto between = SessionOverviewTexts::durationBetween(read.startTime, read.endTime)) {
            _durationSeconds = *between;
            Q_EMIT overviewChanged();
        } else {
            co_await fallbackDurationFromHistory();
            if (!self || _closed)
                co_return;
        }
    }

    if (!_autoRefreshed
        && (SessionOverviewTexts::summaryIsPlaceholder(&*_overview)
            || SessionOverviewTexts::takeawaysArePlaceholder(&*_overview))) {
        // Set before scheduling because the refresh calls this method again; with placeholders
        // still in place, each re-read would otherwise schedule another refresh.
        _autoRefreshed = true;
        detach(scheduleAutoRefresh(), lcSessionGraph());
    }
}

QCoro::Task<> SessionGraphController::scheduleAutoRefresh()
{
    QPointer<SessionGraphController> self(this);
    co_await _services->clock().sleep(kAutoRefreshDelayMs);
    // A screen closed during the delay, or a refresh the person started meanwhile, makes the
    // automatic one needless.
    if (!self || self->_closed || self->_refreshing)
        co_return;
    co_await self->onRefreshSummary();
}

// Estimates the duration from the timestamps of the chat messages. Exceptions are caught and
// logged here, so the caller carries on with its placeholder check even when the history can't be
// read.
QCoro::Task<> SessionGraphController::fallbackDurationFromHistory()
{
    QPointer<SessionGraphController> self(this);
    try {
        // Nobody signed in: no duration to find.
        const bool signedIn = co_await _services->tokenProvider().hasStoredToken();
        if (!signedIn || !self)
            co_return;
        const auto page = co_await PastSessionHistory::read(*_requests, _sessionId);
        if (!self || _closed)
            co_return;
        QList<double> stamps;
        // A refused or offline page without messages simply gives an empty list, and messages
        // without a timestamp are skipped.
        for (const auto &message : page.messages.value_or(QList<ChatItems>())) {
            if (message.timestamp)
                stamps.append(*message.timestamp);
        }
        if (const auto duration = SessionOverviewTexts::durationOfMessageTimes(stamps)) {
            _durationSeconds = *duration;
            Q_EMIT overviewChanged();
        }
    } catch (const std::exception &e) {
        qCWarning(lcSessionGraph).noquote() << u"Failed to compute fallback duration: "_s + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> SessionGraphController::onRefreshSummary()
{
    if (!_services)
        co_return;
    QPointer<SessionGraphController> self(this);
    // Raised before the first wait, so a tap or the scheduled refresh arriving in between finds it
    // set.
    _refreshing = true;
    // Marks the start of the attempt, not the arrival of a new summary.
    _lastRefresh = QDateTime::fromMSecsSinceEpoch(_services->clock().nowMs());
    Q_EMIT refreshingChanged();
    bool failed = false;
    try {
        const bool signedIn = co_await _services->tokenProvider().hasStoredToken();
        if (!self)
            co_return;
        if (!signedIn) {
            toast(u"Not authenticated"_s);
        } else if (!co_await _requests->refreshSessionOverview(_sessionId)) {
            if (self)
                toast(u"Failed to trigger refresh"_s);
        } else {
            bool arrived = false;
            // The server is only told to start computing, so the overview is read again after each
            // delay in turn, until a real summary or takeaways show up or the delays run out.
            for (const qint64 delay : kRereadDelaysMs) {
                if (!self)
                    co_return;
                co_await _services->clock().sleep(delay);
                // Leaving the loop for a closed screen also skips the toast below, which tests
                // _closed again.
                if (!self || _closed)
                    break;
                co_await getSessionOverView();
                if (!self)
                    co_return;
                if (SessionOverviewTexts::hasRealSummaryOrTakeaways(_overview ? &*_overview : nullptr)) {
                    arrived = true;
                    break;
                }
            }
            if (self && !_closed)
                toast(arrived ? u"Summary refreshed"_s : u"Still computing\u2026 check again shortly"_s);
        }
    } catch (const std::exception &e) {
        // Only noted here; the toast waits until self has been tested, since the controller may be
        // gone when the exception arrives.
        failed = true;
        qCWarning(lcSessionGraph).noquote() << u"Summary refresh failed: "_s + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failed)
        toast(u"Error refreshing summary"_s);
    if (!_closed) {
        _refreshing = false;
        Q_EMIT refreshingChanged();
    }
}

} // namespace tovana

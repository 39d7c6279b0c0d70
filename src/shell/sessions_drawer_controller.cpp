/*
 * Keeps the list of past chat sessions, filters it by title and hands the chosen one to the host.
 * Pages arrive through _loadSessions() into _sessions; _applyFilter() derives _filteredSessions
 * from that, and sessionRows() turns the result into rows, so each change to the list or query
 * must refilter before sessionsChanged() is emitted. A timer and the provider's listener both call
 * refreshSessionsQuietly(), which replaces the list when a missing title has arrived. _isLoading
 * keeps page loads from overlapping, and coroutines check a QPointer after waits because the
 * drawer may close meanwhile.
 */
#include "sessions_drawer_controller.h"

#include "app_navigator.h"
#include "foundation/json_read.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSessionsDrawer, "tovana.shell.sessionsdrawer")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// An invalid time when the stamp lies outside what a date can hold.
QDateTime localTimeOf(double timestamp)
{
    // Below 1e10 a stamp counts as seconds, otherwise milliseconds.
    const auto ms = JsonRead::checkedInteger<qint64>(timestamp < 1e10 ? timestamp * 1000.0 : timestamp);
    // A stamp of 1700000000 is below 1e10 and becomes 1700000000000 ms; a stamp of 1700000000000
    // is kept as it is.
    if (!ms)
        return {};
    return QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
}
} // namespace

SessionsDrawerController::SessionsDrawerController(QObject *parent)
    : QObject(parent)
{
}

SessionsDrawerController::~SessionsDrawerController()
{
    // The flag decides, not the id, because 0 is an id the default provider really returns.
    if (_listening)
        PastSessionsProvider::instance().removeSessionListener(_sessionListener);
}

void SessionsDrawerController::setCurrentSessionId(const QString &id)
{
    if (_currentSessionId == id)
        return;
    _currentSessionId = id;
    // The rows carry isCurrent, so a new current session changes them as well.
    Q_EMIT currentSessionIdChanged();
    Q_EMIT sessionsChanged();
}

void SessionsDrawerController::setHost(QObject *host)
{
    if (_host == host)
        return;
    _host = host;
    Q_EMIT hostChanged();
}

void SessionsDrawerController::start()
{
    // Set-up happens once per drawer; a second run would add another listener and another timer.
    if (_started)
        return;
    _started = true;
    detach(_initializeSessionManagement(), lcSessionsDrawer());
    detach(loadInitialSessions(), lcSessionsDrawer());
    _startPollingForTitles();
    QVariantMap properties;
    // The id is read now, so it has to be set before start() to appear in the event.
    properties.insert(u"current_session_id"_s, _currentSessionId);
    _track(u"sessions_drawer_opened"_s, properties);
}

void SessionsDrawerController::_track(const QString &event, const QVariantMap &properties)
{
    MixpanelAnalyticsService::instance().track(event, properties);
}

QCoro::Task<> SessionsDrawerController::_initializeSessionManagement()
{
    QPointer<SessionsDrawerController> self(this);
    try {
        co_await PastSessionsProvider::instance().initializeSessionManagement();
        // If the drawer closed during the wait, no listener is added, since its destructor has
        // already run and could not remove it.
        if (!self)
            co_return;
        // The provider may keep this function longer than the drawer lives, so it holds a QPointer
        // and does nothing once the drawer is gone.
        _sessionListener = PastSessionsProvider::instance().addSessionListener([self] {
            if (self)
                detach(self->refreshSessionsQuietly(), lcSessionsDrawer());
        });
        // Set only after registration, so the destructor never removes a listener that was not
        // added.
        _listening = true;
    } catch (const std::exception &error) {
        qCDebug(lcSessionsDrawer).noquote()
            << u"Error initializing session management: "_s + QString::fromUtf8(error.what());
    }
}

QCoro::Task<> SessionsDrawerController::loadInitialSessions()
{
    // The state is reset before the first wait: the old rows vanish at once, and _isLoading
    // already blocks onScroll() and retryLoad(). Page 0 makes _loadSessions() replace the list
    // instead of appending.
    _isLoading = true;
    _loadFailed = false;
    _currentPage = 0;
    _sessions.clear();
    _filteredSessions.clear();
    Q_EMIT sessionsChanged();
    co_await _loadSessions();
}

QCoro::Task<> SessionsDrawerController::loadMoreSessions()
{
    // Scrolling reports many positions near the end; this lets one request run at a time.
    if (_isLoading)
        co_return;
    _isLoading = true;
    Q_EMIT sessionsChanged();
    co_await _loadSessions();
}

// Loads the page that _currentPage points to; the caller must have set _isLoading. The page number
// rises only on success, so a failed page is asked for again from the same offset. Each path on
// which the drawer still exists clears _isLoading and emits sessionsChanged(), otherwise no
// further page could load.
QCoro::Task<> SessionsDrawerController::_loadSessions()
{
    QPointer<SessionsDrawerController> self(this);
    try {
        auto &preferences = Preferences::instance();
        const auto userId = co_await preferences.getUserId();
        if (!self)
            co_return;
        PastSessionsProvider::Page read;
        if (userId && !userId->isEmpty()) {
            // A later page starts after the sessions already listed, so the
            // same sessions are never listed twice.
            const int offset = _currentPage == 0 ? 0 : int(_sessions.size());
            auto request = PastSessionsProvider::instance().pastSessionsPage(QPointer<QObject>(this), *userId, offset,
                                                                             kPageSize);
            read = co_await std::move(request);
            if (!self)
                co_return;
        }
        // Also true when there is no user id, because read then keeps its default. Being signed
        // out ends the load without a failure or a message.
        if (!read.signedIn) {
            _isLoading = false;
            Q_EMIT sessionsChanged();
            co_return;
        }
        const auto &answer = read.answer;
        if (!answer || !answer->sessions) {
            // The client reports every failure as no answer; a list that
            // could not be read is not an empty one.
            _isLoading = false;
            // Only a failed first page sets the failure state; when a later page fails, the
            // sessions already listed stay and the message alone tells of it.
            if (_currentPage == 0)
                _loadFailed = true;
            Q_EMIT sessionsChanged();
            ToastHub::instance().showToast(u"Failed to load sessions"_s, ToastHub::Type::Error);
            co_return;
        }
        const auto &page = *answer->sessions;
        if (_currentPage == 0) {
            _sessions = page;
        } else {
            // Sessions can shift between requests, so a page may repeat some. With 20 listed and
            // one repeat among 20 new ones, the list grows to 39 and the next offset is 39. A
            // session without an id cannot be compared and is always added.
            QSet<QString> listed;
            for (const auto &session : std::as_const(_sessions))
                listed.insert(session.sessionId.value_or(QString()));
            for (const auto &session : page) {
                const auto id = session.sessionId.value_or(QString());
                if (id.isEmpty() || !listed.contains(id)) {
                    _sessions.append(session);
                    listed.insert(id);
                }
            }
        }
        _applyFilter();
        // A full page of 20 suggests more to come. If exactly 40 sessions exist, the third request
        // returns an empty page and ends the paging.
        _hasMore = page.size() == kPageSize;
        ++_currentPage;
        _isLoading = false;
        _updateSessionsWithoutTitles();
        Q_EMIT sessionsChanged();
    } catch (const std::exception &error) {
        qCDebug(lcSessionsDrawer).noquote() << u"Error loading sessions: "_s + QString::fromUtf8(error.what());
        // The exception may arrive after the drawer has closed; then it is only logged.
        if (self) {
            _isLoading = false;
            if (_currentPage == 0)
                _loadFailed = true;
            Q_EMIT sessionsChanged();
            ToastHub::instance().showToast(u"Failed to load sessions"_s, ToastHub::Type::Error);
        }
    }
}

void SessionsDrawerController::retryLoad()
{
    if (!_isLoading)
        detach(loadInitialSessions(), lcSessionsDrawer());
}

void SessionsDrawerController::onScroll(double offset, double maxOffset)
{
    // With a maxOffset of 1000, loading begins at 800. An active search stops paging, because its
    // shortened list would reach the end again and again.
    if (offset >= maxOffset - kLoadMoreDistance && !_isLoading && _hasMore && _searchQuery.isEmpty())
        detach(loadMoreSessions(), lcSessionsDrawer());
}

void SessionsDrawerController::setSearchText(const QString &text)
{
    if (_searchText == text)
        return;
    // The typed text changes at once, while the filter uses _searchQuery, which follows only after
    // the pause.
    _searchText = text;
    Q_EMIT searchTextChanged();
    if (!_searchDebounce) {
        _searchDebounce = Clock::instance().createTimer(this);
        _searchDebounce->setSingleShot(true);
        connect(_searchDebounce, &ClockTimer::timeout, this, &SessionsDrawerController::_onSearchDebounced);
    }
    // Each keystroke restarts the 300 ms, so only the last text of a quick series is searched.
    _searchDebounce->stop();
    _searchDebounce->start(kSearchDebounceMs);
}

void SessionsDrawerController::_onSearchDebounced()
{
    // Lowercased here once; _applyFilter() lowercases the titles to match, which makes the search
    // ignore case.
    _searchQuery = _searchText.toLower();
    _applyFilter();
    Q_EMIT sessionsChanged();
    if (!_searchQuery.isEmpty()) {
        QVariantMap properties;
        // Only the length of the query is sent, not its text.
        properties.insert(u"query_length"_s, int(_searchQuery.size()));
        _track(u"sessions_search"_s, properties);
    }
}

void SessionsDrawerController::_applyFilter()
{
    if (_searchQuery.isEmpty()) {
        _filteredSessions = _sessions;
        return;
    }
    _filteredSessions.clear();
    for (const auto &session : std::as_const(_sessions)) {
        // Matches what the row shows, so fallback titles such as "Untitled Chat" can be found too.
        if (shownTitle(session).toLower().contains(_searchQuery))
            _filteredSessions.append(session);
    }
}

bool SessionsDrawerController::hasOwnTitle(const SessionsData &session)
{
    return session.title && !session.title->isEmpty();
}

QString SessionsDrawerController::shownTitle(const SessionsData &session)
{
    // Falls back in steps: the session's own title, then its date, then a fixed text when the
    // stamp is absent or unusable.
    if (hasOwnTitle(session))
        return *session.title;
    if (session.timestamp) {
        if (const auto time = localTimeOf(*session.timestamp); time.isValid())
            return u"Session on "_s + QLocale().toString(time, u"MMM d, HH:mm"_s);
    }
    return u"Untitled Chat"_s;
}

QString SessionsDrawerController::formatTimestamp(double timestamp, const QDateTime &now)
{
    const auto time = localTimeOf(timestamp);
    // Both sides are compared as local calendar days, not as elapsed hours: at 00:10, a session
    // from 23:50 is already "Yesterday".
    const auto today = now.toLocalTime().date();
    const auto day = time.date();
    const QLocale locale;
    if (day == today)
        return u"Today "_s + locale.toString(time, u"h:mm AP"_s);
    if (day == today.addDays(-1))
        return u"Yesterday "_s + locale.toString(time, u"h:mm AP"_s);
    if (day.year() == today.year())
        return locale.toString(time, u"MMM d, h:mm AP"_s);
    return locale.toString(time, u"MMM d, yyyy"_s);
}

QVariantList SessionsDrawerController::sessionRows() const
{
    QVariantList rows;
    // One "now" for all rows, so a midnight passing during the loop cannot split them.
    const auto now = Clock::instance().now();
    // Rows keep the order of _filteredSessions, because selectSession() uses the row number as an
    // index into it.
    for (const auto &session : _filteredSessions) {
        QVariantMap row;
        const auto id = session.sessionId.value_or(QString());
        row.insert(u"sessionId"_s, id);
        row.insert(u"title"_s, shownTitle(session));
        row.insert(u"hasTitle"_s, hasOwnTitle(session));
        row.insert(u"time"_s, formatTimestamp(session.timestamp.value_or(0), now));
        // The empty check keeps a session without an id from being marked current while no session
        // is.
        row.insert(u"isCurrent"_s, !_currentSessionId.isEmpty() && id == _currentSessionId);
        rows.append(row);
    }
    return rows;
}

void SessionsDrawerController::_startPollingForTitles()
{
    _titlePollTimer = Clock::instance().createTimer(this);
    _titlePollTimer->setSingleShot(false);
    connect(_titlePollTimer, &ClockTimer::timeout, this, [this] {
        // A tick asks nothing while no title is missing or a page is loading.
        if (!_sessionsWithoutTitles.isEmpty() && !_isLoading)
            detach(refreshSessionsQuietly(), lcSessionsDrawer());
    });
    _titlePollTimer->start(kTitlePollMs);
}

bool SessionsDrawerController::isPollingTitles() const
{
    return _titlePollTimer && _titlePollTimer->isActive();
}

void SessionsDrawerController::_updateSessionsWithoutTitles()
{
    // Rebuilt from the whole list each time, so it must run after every change to _sessions.
    _sessionsWithoutTitles.clear();
    for (const auto &session : std::as_const(_sessions)) {
        if (!hasOwnTitle(session))
            _sessionsWithoutTitles.insert(session.sessionId.value_or(QString()));
    }
    // Once every session has its title, polling stops for good.
    if (_sessionsWithoutTitles.isEmpty() && _titlePollTimer)
        _titlePollTimer->stop();
}

// Looks for titles that came later without touching the loading state or showing a message; a
// failure is only logged. The list is replaced only if a listed session without a title now has
// one, so an uneventful poll leaves the view untouched.
QCoro::Task<> SessionsDrawerController::refreshSessionsQuietly()
{
    QPointer<SessionsDrawerController> self(this);
    try {
        auto &preferences = Preferences::instance();
        const auto userId = co_await preferences.getUserId();
        if (!self || !userId || userId->isEmpty())
            co_return;
        // Everything listed so far, in one request, so paged-in sessions are
        // compared too.
        const int limit = std::max(kPageSize, int(_sessions.size()));
        // With 45 sessions listed the limit is 45; with 5 it is still one page of 20.
        auto request = PastSessionsProvider::instance().pastSessionsPage(QPointer<QObject>(this), *userId, 0, limit);
        const auto read = co_await std::move(request);
        const auto &answer = read.answer;
        if (!self || !answer || !answer->sessions)
            co_return;
        bool titleArrived = false;
        for (const auto &fresh : *answer->sessions) {
            // Without an id, a fresh session cannot be matched to a listed one.
            if (!fresh.sessionId)
                continue;
            for (const auto &listed : std::as_const(_sessions)) {
                if (listed.sessionId == fresh.sessionId && !hasOwnTitle(listed) && hasOwnTitle(fresh)) {
                    titleArrived = true;
                    break;
                }
            }
            // One new title is enough, since the whole list is replaced below.
            if (titleArrived)
                break;
        }
        if (!titleArrived)
            co_return;
        // The replacement also brings changed order and new sessions. The next page still fits,
        // because its offset comes from the size of _sessions.
        _sessions = *answer->sessions;
        _applyFilter();
        _updateSessionsWithoutTitles();
        Q_EMIT sessionsChanged();
        int titled = 0;
        for (const auto &session : std::as_const(_sessions))
            titled += hasOwnTitle(session) ? 1 : 0;
        QVariantMap properties;
        // Counts all titled sessions in the new list, not just those whose title has now arrived.
        properties.insert(u"count"_s, titled);
        properties.insert(u"remaining_untitled"_s, int(_sessionsWithoutTitles.size()));
        _track(u"session_titles_generated"_s, properties);
    } catch (const std::exception &error) {
        qCDebug(lcSessionsDrawer).noquote() << u"Error refreshing sessions: "_s + QString::fromUtf8(error.what());
    }
}

void SessionsDrawerController::selectSession(int row)
{
    // The list may have shrunk since the row was drawn, so the index is checked first.
    if (row < 0 || row >= _filteredSessions.size())
        return;
    const auto session = _filteredSessions.at(row);
    const auto id = session.sessionId.value_or(QString());
    // Choosing the session already open does nothing, and the drawer stays.
    if (!_currentSessionId.isEmpty() && id == _currentSessionId)
        return;
    QVariantMap properties;
    properties.insert(u"session_id"_s, id);
    properties.insert(u"has_title"_s, hasOwnTitle(session));
    _track(u"session_selected_from_drawer"_s, properties);
    const auto title = shownTitle(session);
    // The host, id and title are copied before closing; the delayed call uses these copies and not
    // the drawer, which may be gone after 100 ms.
    QPointer<QObject> host = _host;
    close();
    if (!host)
        return;
    // The host is the timer's context and is checked again inside, as it too may disappear during
    // the delay.
    Clock::instance().singleShot(kHandOverDelayMs, host, [host, id, title] {
        if (host)
            QMetaObject::invokeMethod(host, "onSessionSelected", Q_ARG(QString, id), Q_ARG(QString, title));
    });
}

void SessionsDrawerController::newChat()
{
    QPointer<QObject> host = _host;
    close();
    // The host is called by method name, so a rename there is not noticed when compiling. Unlike a
    // chosen session, a new chat is handed over without delay.
    if (host)
        QMetaObject::invokeMethod(host, "onNewChat");
}

void SessionsDrawerController::openMemories()
{
    QVariantMap properties;
    properties.insert(u"source"_s, u"sessions_drawer"_s);
    _track(u"memory_graph_button_clicked"_s, properties);
    AppNavigator::instance().push(u"MemoryGraphScreen"_s);
}

void SessionsDrawerController::close()
{
    auto &navigator = AppNavigator::instance();
    // Pops only while the drawer is on top, so a repeated call cannot remove the page beneath it.
    if (navigator.topPage() == u"SessionsDrawer"_s)
        navigator.pop();
}

void SessionsDrawerController::dragStarted(double x)
{
    _dragStartX = x;
    _dragDelta = 0;
    _isDragging = true;
}

void SessionsDrawerController::dragUpdated(double x)
{
    if (!_isDragging)
        return;
    _dragDelta = x - _dragStartX;
    // Distances to the left are negative: from x 200, reaching 120 gives -80 and keeps the drawer,
    // while 119 gives -81 and closes it. Ending the drag first keeps further moves from closing
    // again.
    if (_dragDelta < kDismissDragDistance) {
        _isDragging = false;
        close();
    }
}

void SessionsDrawerController::dragEnded()
{
    // A drag that ends short of the distance leaves the drawer open; later moves are ignored until
    // dragStarted().
    _isDragging = false;
}

} // namespace tovana

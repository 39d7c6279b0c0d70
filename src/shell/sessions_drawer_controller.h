#pragma once

#include "foundation/sessions_response.h"
#include "past_sessions_provider.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

class ClockTimer;

// The previous-chats drawer: the person's past AI-chat sessions with search,
// paging at the end of the list and pick-up of titles generated later.
// Choosing a session closes the drawer and hands the session to its host
// (the home container) 100 ms later.
class SessionsDrawerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString currentSessionId READ currentSessionId WRITE setCurrentSessionId NOTIFY currentSessionIdChanged)
    Q_PROPERTY(QObject *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QVariantList sessions READ sessionRows NOTIFY sessionsChanged)
    Q_PROPERTY(int loadedCount READ loadedCount NOTIFY sessionsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY sessionsChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY sessionsChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool searchInForce READ searchInForce NOTIFY sessionsChanged)
    // The first page could not be had (no answer, an error status or an
    // unreadable body): shown as a failure with a retry, never as "no chats".
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY sessionsChanged)
public:
    static constexpr int kPageSize = 20;
    static constexpr qint64 kSearchDebounceMs = 300;
    static constexpr qint64 kTitlePollMs = 5000;
    static constexpr qint64 kHandOverDelayMs = 100;
    static constexpr double kLoadMoreDistance = 200.0;
    static constexpr double kDismissDragDistance = -80.0;

    explicit SessionsDrawerController(QObject *parent = nullptr);
    ~SessionsDrawerController() override;

    // Set-up: session changes, the first load, the title poll, the event.
    Q_INVOKABLE void start();
    // The list scrolled; near its end a further page loads.
    Q_INVOKABLE void onScroll(double offset, double maxOffset);
    Q_INVOKABLE void selectSession(int row);
    Q_INVOKABLE void retryLoad();
    Q_INVOKABLE void newChat();
    Q_INVOKABLE void openMemories();
    Q_INVOKABLE void close();
    Q_INVOKABLE void dragStarted(double x);
    Q_INVOKABLE void dragUpdated(double x);
    Q_INVOKABLE void dragEnded();

    // The time shown under a row, against the given local "now".
    [[nodiscard]] static QString formatTimestamp(double timestamp, const QDateTime &now);
    [[nodiscard]] static QString shownTitle(const SessionsData &session);
    [[nodiscard]] static bool hasOwnTitle(const SessionsData &session);

    [[nodiscard]] QString currentSessionId() const { return _currentSessionId; }
    void setCurrentSessionId(const QString &id);
    [[nodiscard]] QObject *host() const { return _host; }
    void setHost(QObject *host);
    [[nodiscard]] QVariantList sessionRows() const;
    [[nodiscard]] const QList<SessionsData> &sessions() const { return _sessions; }
    [[nodiscard]] const QList<SessionsData> &filteredSessions() const { return _filteredSessions; }
    [[nodiscard]] int loadedCount() const { return int(_sessions.size()); }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool hasMore() const { return _hasMore; }
    [[nodiscard]] QString searchText() const { return _searchText; }
    void setSearchText(const QString &text);
    [[nodiscard]] bool searchInForce() const { return !_searchQuery.isEmpty(); }
    [[nodiscard]] bool loadFailed() const { return _loadFailed; }
    [[nodiscard]] const QSet<QString> &sessionsWithoutTitles() const { return _sessionsWithoutTitles; }
    [[nodiscard]] bool isPollingTitles() const;

    // Awaitable steps (tests).
    QCoro::Task<> loadInitialSessions();
    QCoro::Task<> loadMoreSessions();
    QCoro::Task<> refreshSessionsQuietly();

Q_SIGNALS:
    void currentSessionIdChanged();
    void hostChanged();
    void sessionsChanged();
    void searchTextChanged();

private:
    QCoro::Task<> _loadSessions();
    QCoro::Task<> _initializeSessionManagement();
    void _applyFilter();
    void _updateSessionsWithoutTitles();
    void _startPollingForTitles();
    void _onSearchDebounced();
    void _track(const QString &event, const QVariantMap &properties);

    QString _currentSessionId;
    QPointer<QObject> _host;
    QList<SessionsData> _sessions;
    QList<SessionsData> _filteredSessions;
    bool _isLoading = false;
    bool _loadFailed = false;
    bool _hasMore = true;
    int _currentPage = 0;
    QString _searchText;
    QString _searchQuery;
    QSet<QString> _sessionsWithoutTitles;
    ClockTimer *_searchDebounce = nullptr;
    ClockTimer *_titlePollTimer = nullptr;
    PastSessionsProvider::ListenerId _sessionListener = 0;
    bool _listening = false;
    bool _started = false;
    double _dragStartX = 0;
    double _dragDelta = 0;
    bool _isDragging = false;
};

} // namespace tovana

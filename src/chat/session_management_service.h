#pragma once

#include "active_session.h"
#include "network_service.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovana {

// The process-wide keeper of the person's active AI chat session: cached in
// the settings store under "active_session", refreshed from the backend and
// announced to listeners on every change.
class SessionManagementService
{
public:
    using Listener = std::function<void()>;
    using ListenerId = quint64;

    static SessionManagementService &instance();
    // A fresh manager with no session and no listeners (tests).
    static void resetForTesting();

    // Loads the cached session (listeners are not told) and refreshes it
    // from the backend. Never fails.
    QCoro::Task<> initialize();
    QCoro::Task<> refreshActiveSession();
    // The backend's active session, or none; on a failure the current
    // session, unchanged.
    QCoro::Task<std::optional<ActiveSession>> getActiveSessionFromBackend();
    // Asks the backend for a new session; none on any failure. Never fails.
    QCoro::Task<std::optional<ActiveSession>> createSession(QString initialMessage);
    // Makes the session current, caches it and tells the listeners.
    QCoro::Task<> setActiveSession(ActiveSession session);

    [[nodiscard]] const std::optional<ActiveSession> &activeSession() const { return _activeSession; }

    // Listeners run in registration order. One removed while others are
    // being told is skipped; one added then waits for the next change.
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);
    [[nodiscard]] qsizetype listenerCount() const { return _listeners.size(); }

    [[nodiscard]] NetworkService &networkService() { return *_networkService; }

private:
    SessionManagementService();

    void _notifyListeners();
    void _cacheActiveSession(const ActiveSession &session);
    std::optional<ActiveSession> _loadCachedActiveSession();
    void _clearCachedActiveSession();
    // The person's stored data was cleared: their session goes from memory too.
    void _forgetActiveSession();

    struct Entry
    {
        ListenerId id;
        Listener callback;
    };

    std::optional<ActiveSession> _activeSession;
    QList<Entry> _listeners;
    ListenerId _nextListenerId = 1;
    std::unique_ptr<NetworkService> _networkService;
    // Ends the connection to the person-change signal with this manager.
    QObject _context;
};

} // namespace tovana

/*
 * Keeps the person's active chat session in memory and in the preferences, and tells listeners
 * when it changes. initialize shows the stored session first and then asks the backend, whose
 * answer replaces or clears it. Sessions fetched or created both pass through setActiveSession,
 * which updates memory, store and listeners in that order. Coroutines that wait on the preferences
 * or the network check a guard on _context before they touch members again.
 */
#include "session_management_service.h"

#include "foundation/auth_bridge.h"
#include "foundation/preferences.h"
#include "platform/clock.h"
#include "platform/service_parts.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcSessions, "tovana.chat.session")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}
} // namespace

SessionManagementService::SessionManagementService()
    : _networkService(std::make_unique<NetworkService>())
{
    // _context is the receiver, so the connection ends when it is destroyed and the lambda cannot
    // run on a manager that is gone.
    QObject::connect(&AuthBridgeEvents::instance(), &AuthBridgeEvents::cleared, &_context,
                     [this] { _forgetActiveSession(); });
}

// Without an active session nothing changes, so listeners are not called.
void SessionManagementService::_forgetActiveSession()
{
    if (!_activeSession)
        return;
    qCDebug(lcSessions).noquote() << u"The person's data was cleared; forgetting the active session"_s;
    _activeSession.reset();
    _notifyListeners();
}

SessionManagementService &SessionManagementService::instance()
{
    return ServiceParts::current().get<SessionManagementService>(
        [] { return std::unique_ptr<SessionManagementService>(new SessionManagementService()); });
}

void SessionManagementService::resetForTesting()
{
    ServiceParts::current().set(std::shared_ptr<SessionManagementService>(new SessionManagementService()));
}

QCoro::Task<> SessionManagementService::initialize()
{
    try {
        if (auto cached = _loadCachedActiveSession()) {
            // Set directly, without calling listeners or writing the store again; listeners hear
            // of it once the backend has answered. If the request fails, this session stays in
            // place.
            _activeSession = std::move(cached);
            qCDebug(lcSessions).noquote() << u"🔄 Loaded cached active session: %1"_s.arg(_activeSession->sessionId);
        }
        co_await refreshActiveSession();
    } catch (const std::exception &e) {
        qCWarning(lcSessions).noquote() << u"❌ Error initializing SessionManagementService: %1"_s.arg(errorText(e));
    }
}

QCoro::Task<> SessionManagementService::refreshActiveSession()
{
    co_await getActiveSessionFromBackend();
}

// The outcome depends on the reply. A session object becomes the active session; a reply without
// one clears memory and store and gives nullopt; a failed request changes nothing and gives the
// session already held. With no user id the result is nullopt, but the held session stays.
QCoro::Task<std::optional<ActiveSession>> SessionManagementService::getActiveSessionFromBackend()
{
    // The manager goes with its services (sign-out, a test's next set-up)
    // while a question may still be out: an answer then belongs to nobody.
    QPointer<QObject> alive(&_context);
    try {
        const auto userId = co_await Preferences::instance().getUserID();
        if (!alive)
            co_return std::nullopt;
        if (!userId || userId->isEmpty()) {
            qCWarning(lcSessions).noquote() << u"❌ Cannot get active session: No user ID"_s;
            co_return std::nullopt;
        }
        // The id is encoded so that it can only ever be the one query value.
        const auto path = u"/getActiveSession?user_id="_s + QString::fromLatin1(QUrl::toPercentEncoding(*userId));
        const auto reply = co_await _networkService->getMethod(path);
        if (!alive)
            co_return std::nullopt;
        const auto session = reply.value(u"session"_s);
        // A "session" that is missing or null is not an object, so both count as the backend
        // saying there is none.
        if (session.isObject()) {
            auto active = ActiveSession::fromJson(session.toObject());
            co_await setActiveSession(active);
            co_return active;
        }
        _activeSession.reset();
        _clearCachedActiveSession();
        _notifyListeners();
        co_return std::nullopt;
    } catch (const std::exception &e) {
        qCWarning(lcSessions).noquote() << u"❌ Error getting active session: %1"_s.arg(errorText(e));
    }
    // Needed again because the exception may have come out of a wait during which the manager went
    // away, and _activeSession is read next.
    if (!alive)
        co_return std::nullopt;
    // A failed request does not mean there is no session, so being offline does not drop the one
    // in use.
    std::optional<ActiveSession> current = _activeSession; // a copy: GCC 12 moves from a co_returned member
    co_return current;
}

// Every failure ends as nullopt with a log line, and the session held before stays active, since
// just the two success branches call setActiveSession.
QCoro::Task<std::optional<ActiveSession>> SessionManagementService::createSession(QString initialMessage)
{
    QPointer<QObject> alive(&_context);
    try {
        const auto userId = co_await Preferences::instance().getUserId();
        if (!alive)
            co_return std::nullopt;
        if (!userId || userId->isEmpty()) {
            qCWarning(lcSessions).noquote() << u"Cannot create session: No user ID"_s;
            co_return std::nullopt;
        }
        QJsonObject body; // built by insert: brace lists misbehave in coroutines on GCC 12
        body.insert(u"user_id"_s, *userId);
        body.insert(u"initial_message_text"_s, initialMessage);
        const auto reply = co_await _networkService->postMethod(body);
        if (!alive)
            co_return std::nullopt;
        // Two reply shapes are accepted, and the full "session" object is preferred when both keys
        // are present.
        if (reply.contains(u"session"_s)) {
            auto session = ActiveSession::fromJson(reply.value(u"session"_s).toObject());
            co_await setActiveSession(session);
            co_return session;
        }
        // Just the id came back, so the rest is filled in here: {"session_id": "s1"} gives an
        // active session "s1" for this user, created now by the local clock.
        if (reply.contains(u"session_id"_s)) {
            ActiveSession session;
            session.sessionId = reply.value(u"session_id"_s).toString();
            session.userId = *userId;
            session.createdAt = Clock::instance().now();
            session.isActive = true;
            co_await setActiveSession(session);
            co_return session;
        }
        // This is an error inside a 2xx answer; for other statuses the network service has already
        // thrown, which ends in the catch below.
        if (reply.contains(u"error"_s)) {
            qCWarning(lcSessions).noquote()
                << u"Session creation failed: %1"_s.arg(reply.value(u"error"_s).toVariant().toString());
            co_return std::nullopt;
        }
        // Only the key names are logged, which shows the shape of the reply without its contents.
        qCWarning(lcSessions).noquote() << u"Unexpected session creation reply with keys [%1]"_s.arg(
            reply.keys().join(u", "_s));
    } catch (const std::exception &e) {
        qCWarning(lcSessions).noquote() << u"Session creation error: %1"_s.arg(errorText(e));
    }
    co_return std::nullopt;
}

// Listeners are called last, so one that reads the session sees the new one. A failed write to the
// store is logged inside _cacheActiveSession and does not keep them from being called.
QCoro::Task<> SessionManagementService::setActiveSession(ActiveSession session)
{
    _activeSession = session;
    _cacheActiveSession(session);
    _notifyListeners();
    qCDebug(lcSessions).noquote() << u"✅ Active session set: %1"_s.arg(session.sessionId);
    co_return;
}

SessionManagementService::ListenerId SessionManagementService::addListener(Listener listener)
{
    // Ids come from a counter and are not handed out again after a removal, so an old id cannot
    // remove a newer listener.
    const auto id = _nextListenerId++;
    _listeners.append(Entry{id, std::move(listener)});
    return id;
}

void SessionManagementService::removeListener(ListenerId id)
{
    _listeners.removeIf([id](const Entry &entry) { return entry.id == id; });
}

void SessionManagementService::_notifyListeners()
{
    // A snapshot: a listener may remove itself or another one while we run.
    const auto snapshot = _listeners;
    for (const auto &entry : snapshot) {
        // The live list is checked before each call: if listener A removes B, B is still in the
        // snapshot but is skipped. A listener added during the round is first called in the next
        // one.
        const bool stillRegistered = std::any_of(_listeners.cbegin(), _listeners.cend(),
                                                 [&](const Entry &e) { return e.id == entry.id; });
        if (stillRegistered && entry.callback)
            entry.callback();
    }
}

void SessionManagementService::_cacheActiveSession(const ActiveSession &session)
{
    // The store is a convenience for the next start, so a failure to write it is logged and the
    // session in memory stays valid.
    try {
        Preferences::instance().saveActiveSession(
            QString::fromUtf8(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &e) {
        qCWarning(lcSessions).noquote() << u"❌ Error caching active session: %1"_s.arg(errorText(e));
    }
}

std::optional<ActiveSession> SessionManagementService::_loadCachedActiveSession()
{
    try {
        const auto cached = Preferences::instance().getActiveSession();
        if (!cached || cached->isEmpty())
            return std::nullopt;
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson(cached->toUtf8(), &error);
        // Covers text that does not parse as well as valid JSON of another kind, such as a list.
        // The throw lands in the catch below, so a damaged entry counts as no stored session and
        // initialize goes on to the backend.
        if (!document.isObject())
            throw std::runtime_error(error.errorString().toStdString());
        return ActiveSession::fromJson(document.object());
    } catch (const std::exception &e) {
        qCWarning(lcSessions).noquote() << u"❌ Error loading cached active session: %1"_s.arg(errorText(e));
    }
    return std::nullopt;
}

void SessionManagementService::_clearCachedActiveSession()
{
    // A failure here is kept inside, so the caller still goes on to notify its listeners.
    try {
        Preferences::instance().clearActiveSession();
    } catch (const std::exception &e) {
        qCWarning(lcSessions).noquote() << u"❌ Error clearing cached active session: %1"_s.arg(errorText(e));
    }
}

} // namespace tovana

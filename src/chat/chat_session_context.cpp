/*
 * Keeps the state that the parts of one chat screen share, and fills it from stored credentials
 * and the session service. A setter with a change signal ignores an equal value, so the signal
 * means a real change; user id and token change silently. Each coroutine takes a QPointer to the
 * object before it first waits and tests it before using members again, because the object can be
 * deleted while the coroutine is suspended. updateUserTimezone() sends nothing unless id and token
 * are already set, for instance by loadUser().
 */
#include "chat_session_context.h"
#include "chat_home_logging.h"
#include "session_management_service.h"

#include "foundation/app_services.h"
#include "foundation/auth_bridge.h"
#include "foundation/env_config.h"
#include "foundation/preferences.h"
#include "foundation/timezone_helper.h"
#include "foundation/token_provider.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tovana {

ChatSessionContext::ChatSessionContext(AppServices &services, QObject *parent)
    : QObject(parent)
    , _services(services)
{
    // Replaces the id alone; the token keeps its value until setUser(), setAuthToken() or
    // reloadAuthToken() writes it.
    AuthBridgeEvents::followPerson(this, [this](const QString &id) { _userId = id; });
}

void ChatSessionContext::setSessionId(const QString &id)
{
    // followActiveSession() can deliver the same id twice, from its listener and from the backend
    // fetch; the second call stops here and emits nothing.
    if (_sessionId == id)
        return;
    _sessionId = id;
    Q_EMIT sessionIdChanged();
}

void ChatSessionContext::setGuest(bool guest)
{
    if (_isGuest == guest)
        return;
    _isGuest = guest;
    Q_EMIT isGuestChanged();
}

void ChatSessionContext::setSessionCreated(bool created)
{
    if (_isSessionCreated == created)
        return;
    _isSessionCreated = created;
    Q_EMIT isSessionCreatedChanged();
}

void ChatSessionContext::setUser(const QString &userId, const QString &token)
{
    _userId = userId;
    _authToken = token;
}

void ChatSessionContext::setUserScrolledUp(bool up)
{
    if (_userScrolledUp == up)
        return;
    _userScrolledUp = up;
    Q_EMIT userScrolledUpChanged();
}

void ChatSessionContext::close()
{
    if (_closed)
        return;
    // Set before closed() is emitted, so handlers already find mounted() false. Nothing sets it
    // back: a closed context stays closed.
    _closed = true;
    _isOnChatPage = false;
    if (_sessionListener) {
        SessionManagementService::instance().removeListener(*_sessionListener);
        _sessionListener.reset();
    }
    Q_EMIT closed();
}

QCoro::Task<bool> ChatSessionContext::loadUser()
{
    QPointer<ChatSessionContext> self(this);
    auto idTask = _services.preferences().getUserId();
    const auto id = co_await std::move(idTask);
    auto tokenTask = _services.tokenProvider().storedToken();
    const auto token = co_await std::move(tokenTask);
    // Both values must be present; otherwise the earlier id and token stay as they were.
    if (!self || !mounted() || !id || !token)
        co_return false;
    setUser(*id, *token);
    co_return true;
}

QCoro::Task<QString> ChatSessionContext::reloadAuthToken()
{
    QPointer<ChatSessionContext> self(this);
    auto reading = _services.tokenProvider().storedToken();
    const auto stored = (co_await std::move(reading)).value_or(QString());
    // Only deletion is tested here, not mounted(), so the token is still replaced after close().
    if (!self)
        co_return QString();
    _authToken = stored;
    co_return stored;
}

QCoro::Task<> ChatSessionContext::detectGuestMode()
{
    QPointer<ChatSessionContext> self(this);
    auto tokenTask = _services.tokenProvider().storedToken();
    const auto token = co_await std::move(tokenTask);
    auto idTask = _services.preferences().getUserId();
    const auto id = co_await std::move(idTask);
    if (!self || !mounted())
        co_return;
    // A token without a user id, or an id without a token, still makes a guest; an empty text
    // counts as missing.
    bool guest = !token || token->isEmpty() || !id || id->isEmpty();
    if (!guest && EnvConfig::isDeveloperBuild())
        guest = *token == EnvConfig::mockLoginToken();
    setGuest(guest);
}

QCoro::Task<> ChatSessionContext::updateUserTimezone()
{
    QPointer<ChatSessionContext> self(this);
    try {
        auto zoneTask = TimezoneHelper::getDeviceTimezone();
        const QString zone = co_await std::move(zoneTask);
        if (!self || _userId.isEmpty() || _authToken.isEmpty())
            co_return;
        auto update = _userService.updateUserTimezone(this, zone, _authToken, _userId);
        const bool ok = co_await std::move(update);
        if (ok)
            qCDebug(lcChatHome).noquote() << u"✅ Timezone updated: "_s + zone;
        else
            qCWarning(lcChatHome).noquote() << u"⚠️ Timezone update returned false"_s;
    } catch (const std::exception &e) {
        qCWarning(lcChatHome).noquote() << u"❌ Error updating timezone: "_s + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> ChatSessionContext::followActiveSession()
{
    QPointer<ChatSessionContext> self(this);
    try {
        auto init = SessionManagementService::instance().initialize();
        co_await std::move(init);
        if (!self || !mounted())
            co_return;
        // Asked for again: the manager may have been replaced while we waited.
        auto &manager = SessionManagementService::instance();
        // The handle is kept for close() to remove. A notification without an active session
        // leaves the current id in place.
        _sessionListener = manager.addListener([self] {
            if (!self || !self->mounted())
                return;
            const auto &active = SessionManagementService::instance().activeSession();
            if (active)
                self->setSessionId(active->sessionId);
        });
        // The listener is already registered, so without a user id only the immediate lookup is
        // skipped.
        if (_userId.isEmpty())
            co_return;
        // An id from the screen's arguments wins and spares the backend request.
        if (!_arguments.sessionId.isEmpty()) {
            setSessionId(_arguments.sessionId);
        } else {
            auto fetch = manager.getActiveSessionFromBackend();
            const auto active = co_await std::move(fetch);
            if (self && mounted() && active)
                setSessionId(active->sessionId);
        }
    } catch (const std::exception &e) {
        qCWarning(lcChatHome).noquote() << u"Session management set-up failed: "_s + QString::fromUtf8(e.what());
    }
}

} // namespace tovana

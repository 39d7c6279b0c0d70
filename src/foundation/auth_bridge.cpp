/*
 * Holds the stored token and user id in one process-wide cache, so callers read them without
 * awaiting, and signals what changed. Loading and clearing both update the cache before emitting,
 * so a slot that reads it sees the new values.
 */
#include "auth_bridge.h"

#include "platform/service_parts.h"
#include "preferences.h"
#include "request_pipeline.h"

namespace tovana {

namespace {
struct Cache
{
    QString token;
    QString userId;
};
Cache &bridgeCache()
{
    static Cache c;
    return c;
}
} // namespace

QCoro::Task<> AuthBridge::initialize()
{
    try {
        // Both reads finish before the cache is touched, so a failure in either changes neither
        // value. The previous values are taken after the awaits because the cache may change while
        // this is suspended.
        const auto token = co_await Preferences::instance().getToken();
        const auto userId = co_await Preferences::instance().getUserId();
        const auto previous = bridgeCache().token;
        const auto previousPerson = bridgeCache().userId;
        bridgeCache().token = token.value_or(QString());
        bridgeCache().userId = userId.value_or(QString());
        // From an empty cache, a stored "t1" and "u1" give personChanged("u1"), then
        // tokenChanged("t1").
        if (bridgeCache().userId != previousPerson)
            Q_EMIT AuthBridgeEvents::instance().personChanged(bridgeCache().userId);
        if (!bridgeCache().token.isEmpty() && bridgeCache().token != previous)
            Q_EMIT AuthBridgeEvents::instance().tokenChanged(bridgeCache().token);
    } catch (...) {
        // Never raises: a failing store leaves the previous values.
    }
}

QCoro::Task<> AuthBridge::refresh()
{
    co_await initialize();
}

QString AuthBridge::getAuthToken()
{
    return bridgeCache().token;
}

QString AuthBridge::getUserId()
{
    return bridgeCache().userId;
}

void AuthBridge::clear()
{
    // Read before the wipe; with no person cached, only cleared() is sent.
    const bool hadPerson = !bridgeCache().userId.isEmpty();
    bridgeCache() = {};
    RequestPipeline::endRetriesUnderWay();
    Q_EMIT AuthBridgeEvents::instance().cleared();
    if (hadPerson)
        Q_EMIT AuthBridgeEvents::instance().personChanged(QString());
}

AuthBridgeEvents &AuthBridgeEvents::instance()
{
    return ServiceParts::current().get<AuthBridgeEvents>(
        [] { return std::unique_ptr<AuthBridgeEvents>(new AuthBridgeEvents()); });
}

// Reports later changes only; a receiver reads getUserId() for the present person.
void AuthBridgeEvents::followPerson(QObject *receiver, std::function<void(const QString &)> onChange)
{
    QObject::connect(&instance(), &AuthBridgeEvents::personChanged, receiver, std::move(onChange));
}

} // namespace tovana

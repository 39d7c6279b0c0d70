#include "past_sessions_provider.h"

namespace tovana {

namespace {
std::shared_ptr<PastSessionsProvider> &installed()
{
    static std::shared_ptr<PastSessionsProvider> provider;
    return provider;
}
} // namespace

QCoro::Task<std::optional<SessionsResponse>> PastSessionsProvider::getPastSessions(QPointer<QObject>, QString, QString,
                                                                                   int, int)
{
    // No chat clients installed: an empty list, not a failed load.
    SessionsResponse none;
    none.sessions = QList<SessionsData>();
    co_return none;
}

QCoro::Task<> PastSessionsProvider::initializeSessionManagement()
{
    co_return;
}

PastSessionsProvider::ListenerId PastSessionsProvider::addSessionListener(std::function<void()>)
{
    return 0;
}

void PastSessionsProvider::removeSessionListener(ListenerId)
{
}

PastSessionsProvider &PastSessionsProvider::instance()
{
    auto &p = installed();
    if (!p)
        p = std::make_shared<PastSessionsProvider>();
    return *p;
}

void PastSessionsProvider::setInstance(std::shared_ptr<PastSessionsProvider> provider)
{
    installed() = std::move(provider);
}

} // namespace tovana

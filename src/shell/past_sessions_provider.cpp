#include "past_sessions_provider.h"

#include "foundation/token_provider.h"
#include "platform/service_parts.h"

namespace tovana {

QCoro::Task<std::optional<SessionsResponse>> PastSessionsProvider::getPastSessions(QPointer<QObject>, QString, QString,
                                                                                   int, int)
{
    // No chat clients installed: an empty list, not a failed load.
    SessionsResponse none;
    none.sessions = QList<SessionsData>();
    co_return none;
}

QCoro::Task<PastSessionsProvider::Page> PastSessionsProvider::pastSessionsPage(QPointer<QObject> context,
                                                                               QString userId, int offset, int limit)
{
    const auto token = co_await TokenProvider::instance().storedToken();
    if (!token || token->isEmpty())
        co_return Page{};
    // Providers live with their root; the caller's context tells whether
    // anyone still waits.
    auto request = getPastSessions(context, userId, *token, offset, limit);
    // Awaited on its own: GCC 12 destroys what a co_await inside a braced
    // initialiser made twice.
    auto answer = co_await std::move(request);
    Page page;
    page.signedIn = true;
    page.answer = std::move(answer);
    co_return page;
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
    return ServiceParts::current().get<PastSessionsProvider>([] { return std::make_shared<PastSessionsProvider>(); });
}

void PastSessionsProvider::setInstance(std::shared_ptr<PastSessionsProvider> provider)
{
    ServiceParts::current().set(std::move(provider));
}

} // namespace tovana

/*
 * Wires the chat package together as a graph of providers, each building one object from those it
 * reads. Reading chatStateProvider pulls in the rest: the notifier needs three use cases and the
 * user id source, the use cases need repositories, and the repositories need remote data sources.
 * By default the token and user id are empty; getChatProviderOverrides() replaces both data
 * sources and the user id source with versions backed by AuthBridge and leaves the layers between
 * as they are.
 */
#include "chat_providers.h"

#include "data/chat_repository_impl.h"
#include "data/session_repository_impl.h"

#include "foundation/auth_bridge.h"
#include "foundation/env_config.h"

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

const Provider<QString> authTokenProvider(u"authTokenProvider"_s, [](ProviderContainer &) { return QString(); });

// The value is a callable, so the outer function runs once per container and the inner one each
// time the notifier asks for the id.
const Provider<ChatNotifier::UserIdSource> userIdProvider(u"userIdProvider"_s, [](ProviderContainer &) {
    return ChatNotifier::UserIdSource([] { return QString(); });
});

// The spelled-out return type converts the pointer to the implementation into the pointer to the
// interface that the provider holds.
const Provider<std::shared_ptr<ChatRemoteDataSource>> chatRemoteDataSourceProvider(
    u"chatRemoteDataSourceProvider"_s, [](ProviderContainer &c) -> std::shared_ptr<ChatRemoteDataSource> {
        // Read once, when the data source is built, and captured by value: the getter returns this
        // same text from then on.
        const auto token = c.read(authTokenProvider);
        return std::make_shared<ChatRemoteDataSourceImpl>(EnvConfig::backendOrigin(), [token] { return token; });
    });

const Provider<std::shared_ptr<SessionRemoteDataSource>> sessionRemoteDataSourceProvider(
    u"sessionRemoteDataSourceProvider"_s, [](ProviderContainer &c) -> std::shared_ptr<SessionRemoteDataSource> {
        const auto token = c.read(authTokenProvider);
        return std::make_shared<SessionRemoteDataSourceImpl>(EnvConfig::backendOrigin(), [token] { return token; });
    });

// Read by both the history and the sending use case, which therefore share one repository within a
// container.
const Provider<std::shared_ptr<ChatRepository>> chatRepositoryProvider(
    u"chatRepositoryProvider"_s, [](ProviderContainer &c) -> std::shared_ptr<ChatRepository> {
        return std::make_shared<ChatRepositoryImpl>(c.read(chatRemoteDataSourceProvider));
    });

const Provider<std::shared_ptr<SessionRepository>> sessionRepositoryProvider(
    u"sessionRepositoryProvider"_s, [](ProviderContainer &c) -> std::shared_ptr<SessionRepository> {
        return std::make_shared<SessionRepositoryImpl>(c.read(sessionRemoteDataSourceProvider));
    });

// No return type is needed here, since the use case is a concrete class and make_shared already
// gives the provider's type.
const Provider<std::shared_ptr<GetChatHistory>> getChatHistoryProvider(u"getChatHistoryProvider"_s,
                                                                       [](ProviderContainer &c) {
                                                                           return std::make_shared<GetChatHistory>(
                                                                               c.read(chatRepositoryProvider));
                                                                       });

const Provider<std::shared_ptr<SendMessageStreaming>> sendMessageStreamingProvider(
    u"sendMessageStreamingProvider"_s,
    [](ProviderContainer &c) { return std::make_shared<SendMessageStreaming>(c.read(chatRepositoryProvider)); });

const Provider<std::shared_ptr<CreateSession>> createSessionProvider(u"createSessionProvider"_s,
                                                                     [](ProviderContainer &c) {
                                                                         return std::make_shared<CreateSession>(
                                                                             c.read(sessionRepositoryProvider));
                                                                     });

// The user id source is handed over uncalled, so the notifier can ask for the current id with each
// request.
const Provider<std::shared_ptr<ChatNotifier>> chatStateProvider(u"chatStateProvider"_s, [](ProviderContainer &c) {
    return std::make_shared<ChatNotifier>(c.read(createSessionProvider), c.read(getChatHistoryProvider),
                                          c.read(sendMessageStreamingProvider), c.read(userIdProvider));
});

QList<ProviderOverride> getChatProviderOverrides()
{
    // Repositories, use cases and the notifier need no override: their builders read the providers
    // replaced here and so receive the new objects.
    return {
        chatRemoteDataSourceProvider.overrideWith([](ProviderContainer &) -> std::shared_ptr<ChatRemoteDataSource> {
            // Passes the getter itself rather than its result, so a token that changes later is
            // seen at the getter's next call. authTokenProvider is not consulted on this path.
            return std::make_shared<ChatRemoteDataSourceImpl>(EnvConfig::backendOrigin(), &AuthBridge::getAuthToken);
        }),
        sessionRemoteDataSourceProvider.overrideWith(
            [](ProviderContainer &) -> std::shared_ptr<SessionRemoteDataSource> {
                return std::make_shared<SessionRemoteDataSourceImpl>(EnvConfig::backendOrigin(),
                                                                     &AuthBridge::getAuthToken);
            }),
        userIdProvider.overrideWithValue(ChatNotifier::UserIdSource(&AuthBridge::getUserId)),
    };
}

} // namespace tovana::chatpackage

#pragma once

#include "chat_notifier.h"
#include "provider_container.h"

#include "data/chat_remote_data_source.h"
#include "data/session_remote_data_source.h"
#include "domain/chat_repository.h"
#include "domain/create_session.h"
#include "domain/get_chat_history.h"
#include "domain/send_message_streaming.h"
#include "domain/session_repository.h"

#include <memory>

namespace tovana::chatpackage {

// How the package is assembled from its layers. Every provider is built on
// first read and kept for the container's lifetime.
extern const Provider<QString> authTokenProvider;
// A source rather than a fixed text: the id is read at every call.
extern const Provider<ChatNotifier::UserIdSource> userIdProvider;
extern const Provider<std::shared_ptr<ChatRemoteDataSource>> chatRemoteDataSourceProvider;
extern const Provider<std::shared_ptr<SessionRemoteDataSource>> sessionRemoteDataSourceProvider;
extern const Provider<std::shared_ptr<ChatRepository>> chatRepositoryProvider;
extern const Provider<std::shared_ptr<SessionRepository>> sessionRepositoryProvider;
extern const Provider<std::shared_ptr<GetChatHistory>> getChatHistoryProvider;
extern const Provider<std::shared_ptr<SendMessageStreaming>> sendMessageStreamingProvider;
extern const Provider<std::shared_ptr<CreateSession>> createSessionProvider;
extern const Provider<std::shared_ptr<ChatNotifier>> chatStateProvider;

// The overrides the application's root installs: both remote data sources on
// the backend origin with AuthBridge's token getter, and AuthBridge's user id.
//   ProviderContainer::installRoot(getChatProviderOverrides());
[[nodiscard]] QList<ProviderOverride> getChatProviderOverrides();

} // namespace tovana::chatpackage

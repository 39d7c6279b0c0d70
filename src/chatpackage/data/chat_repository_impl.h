/*
 * Implements the domain's chat repository on a remote data source, with shared ownership so that a
 * running call or stream can outlive the repository.
 */
#pragma once

#include "chat_remote_data_source.h"

#include "domain/chat_repository.h"

#include <memory>

namespace tovana::chatpackage {

class ChatRepositoryImpl : public ChatRepository
{
public:
    explicit ChatRepositoryImpl(std::shared_ptr<ChatRemoteDataSource> remote)
        : _remote(std::move(remote))
    {
    }
    QCoro::Task<core::Result<QList<Message>>> getChatHistory(QString sessionId) override;
    core::EventStream<core::Result<StreamEvent>> sendMessageStreaming(QString message, QString sessionId,
                                                                      QString userId) override;

private:
    // Must not be null: both methods call through it without a check.
    std::shared_ptr<ChatRemoteDataSource> _remote;
};

} // namespace tovana::chatpackage

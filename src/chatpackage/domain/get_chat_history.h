/*
 * Wraps the reading of a session's messages as a use case with one parameter struct. It depends
 * only on the repository interface and shares ownership of the implementation it is given.
 */
#pragma once

#include "chat_repository.h"
#include "message.h"

#include "core/use_case.h"

#include <memory>

namespace tovana::chatpackage {

struct GetChatHistoryParams
{
    QString sessionId;
};

class GetChatHistory : public core::UseCase<QList<Message>, GetChatHistoryParams>
{
public:
    explicit GetChatHistory(std::shared_ptr<ChatRepository> repository)
        : _repository(std::move(repository))
    {
    }
    QCoro::Task<core::Result<QList<Message>>> call(GetChatHistoryParams params) override;

private:
    std::shared_ptr<ChatRepository> _repository;
};

} // namespace tovana::chatpackage

/*
 * Passes the session id to the repository through a local pointer copy that outlives this object.
 */
#include "get_chat_history.h"

namespace tovana::chatpackage {

QCoro::Task<core::Result<QList<Message>>> GetChatHistory::call(GetChatHistoryParams params)
{
    auto repository = _repository;
    auto task = repository->getChatHistory(params.sessionId);
    auto result = co_await std::move(task);
    co_return result;
}

} // namespace tovana::chatpackage

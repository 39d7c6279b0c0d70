/*
 * Passes the user id to the repository through a local pointer copy that outlives this object.
 */
#include "create_session.h"

namespace tovana::chatpackage {

QCoro::Task<core::Result<Session>> CreateSession::call(CreateSessionParams params)
{
    auto repository = _repository;
    auto task = repository->createDailySession(params.userId);
    auto result = co_await std::move(task);
    co_return result;
}

} // namespace tovana::chatpackage

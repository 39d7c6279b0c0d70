/*
 * Wraps the creation of a user's session as a use case with one parameter struct. It depends only
 * on the repository interface and shares ownership of the implementation.
 */
#pragma once

#include "session.h"
#include "session_repository.h"

#include "core/use_case.h"

#include <memory>

namespace tovana::chatpackage {

struct CreateSessionParams
{
    QString userId;
};

class CreateSession : public core::UseCase<Session, CreateSessionParams>
{
public:
    explicit CreateSession(std::shared_ptr<SessionRepository> repository)
        : _repository(std::move(repository))
    {
    }
    QCoro::Task<core::Result<Session>> call(CreateSessionParams params) override;

private:
    std::shared_ptr<SessionRepository> _repository;
};

} // namespace tovana::chatpackage

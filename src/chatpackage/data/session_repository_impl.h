/*
 * Implements the session repository on top of a remote data source, whose ownership it shares so
 * that a running request can hold on to it.
 */
#pragma once

#include "session_remote_data_source.h"

#include "domain/session_repository.h"

#include <memory>

namespace tovana::chatpackage {

class SessionRepositoryImpl : public SessionRepository
{
public:
    explicit SessionRepositoryImpl(std::shared_ptr<SessionRemoteDataSource> remote)
        : _remote(std::move(remote))
    {
    }
    QCoro::Task<core::Result<Session>> createDailySession(QString userId) override;

private:
    std::shared_ptr<SessionRemoteDataSource> _remote;
};

} // namespace tovana::chatpackage

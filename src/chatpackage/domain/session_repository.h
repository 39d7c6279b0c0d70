#pragma once

#include "session.h"

#include "core/result.h"

#include <QCoroTask>

namespace tovana::chatpackage {

class SessionRepository
{
public:
    virtual ~SessionRepository() = default;
    // Creates or fetches the person's session of the day; never raises.
    virtual QCoro::Task<core::Result<Session>> createDailySession(QString userId) = 0;
};

} // namespace tovana::chatpackage

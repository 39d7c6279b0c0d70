#pragma once

#include "intake_records.h"
#include "sessions_response.h"
#include "streak_response.h"

#include <QString>

#include <QCoroTask>

namespace tovana {

// Three account reads of the AI-chat backend through the throwing read
// client: past sessions, the streak and the intake record. Each raises the
// ApiException family.
class ChatApi
{
public:
    QCoro::Task<SessionsResponse> getSessionList(QString userId, QString token);
    QCoro::Task<StreakResponse> getStreak(QString userId, QString token);
    QCoro::Task<IntakeResponseDataModel> getInTake(QString userId, QString token);
};

} // namespace tovana

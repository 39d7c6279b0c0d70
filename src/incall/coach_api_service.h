#pragma once

#include "foundation/api_base_service.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The coach's backend: one tip about the conversation so far, and the
// listening events. Events are sent without waiting for their answer.
class CoachApiService : public ApiBaseService
{
public:
    // The answer's body on status 200; raises otherwise.
    QCoro::Task<QJsonObject> getTip(std::optional<QString> sessionId, QString token, QString transcript);
    void reportListeningStarted(std::optional<QString> sessionId, QString token);
    void reportListeningStopped(std::optional<QString> sessionId, QString token, std::optional<qint64> durationSeconds);

private:
    void _reportEvent(QByteArray body, QString token);
};

} // namespace tovana

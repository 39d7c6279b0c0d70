#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>

namespace tovana::standin {

// The intake questionnaire's answers per person.
class IntakeArea : public RouteArea
{
public:
    // The answer keys the backend keeps and counts towards progress.
    static const QStringList &answerKeys();

    explicit IntakeArea(StandinBackend &backend);

    // user id -> stored answers (only the keys of answerKeys(), texts)
    QHash<QString, QJsonObject> answers;

private:
    StandinBackend &_backend;
};

} // namespace tovana::standin

#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace tovana::standin {

// The matching signals each person gave in the intake questionnaire, and the
// short "heart" text of the connect screen.
class MatchingArea : public RouteArea
{
public:
    explicit MatchingArea(StandinBackend &backend);

    QHash<QString, QJsonObject> signalsByUser; // user id -> signals
    QString heartText = QStringLiteral("Every conversation is a chance to be known a little better.");

private:
    StandinBackend &_backend;
};

} // namespace tovana::standin

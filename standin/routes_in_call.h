#pragma once

#include "standin_backend.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace tovana::standin {

// What a running call asks of the backend besides the room: the icebreaker
// questions, the call photo's upload address, upload and save, and the
// coach's tips and events.
class InCallArea : public RouteArea
{
public:
    explicit InCallArea(StandinBackend &backend);

    // The questions the next answers carry, in order; "limit" cuts them.
    QJsonArray icebreakerQuestions;
    // When not 0, the questions route answers this status instead.
    int icebreakerFailStatus = 0;
    int icebreakerRequests = 0;

    // Each upload address names one photo; the upload keeps its bytes here
    // (photo id -> PNG) for tests to read, and the save records the body.
    QHash<QString, QByteArray> photos;
    QList<QJsonObject> savedPhotos;
    // When not 0, the upload-address route answers this status instead.
    int uploadUrlFailStatus = 0;

    // The coach: the tip each request gets (none when empty), and what came.
    QJsonObject coachTip{{QStringLiteral("type"), QStringLiteral("suggestion")},
                         {QStringLiteral("text"), QStringLiteral("Ask what made them laugh this week.")}};
    QList<QJsonObject> tipRequests;
    QList<QJsonObject> coachEvents;

private:
    StandinBackend &_backend;
};

} // namespace tovana::standin

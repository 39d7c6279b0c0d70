#pragma once

#include "standin_backend.h"

#include <QJsonArray>

namespace tovana::standin {

// What a running call asks of the backend besides the room: the icebreaker
// questions.
class InCallArea : public RouteArea
{
public:
    explicit InCallArea(StandinBackend &backend);

    // The questions the next answers carry, in order; "limit" cuts them.
    QJsonArray icebreakerQuestions;
    // When not 0, the questions route answers this status instead.
    int icebreakerFailStatus = 0;
    int icebreakerRequests = 0;

private:
    StandinBackend &_backend;
};

} // namespace tovana::standin

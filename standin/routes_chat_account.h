#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonArray>

namespace tovana::standin {

// The chat account reads: past chat sessions and the chat streak.
class ChatAccountArea : public RouteArea
{
public:
    struct Streak
    {
        int current = 0;
        int allTimeHigh = 0;
    };

    explicit ChatAccountArea(StandinBackend &backend);

    // user id -> past sessions, oldest first ({"session_id", "timestamp", "title"})
    QHash<QString, QJsonArray> sessions;
    QHash<QString, Streak> streaks;

private:
    StandinBackend &_backend;
};

} // namespace tovana::standin

#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QJsonArray>

namespace tovana::standin {

// The layered chat package's calls. Its session ("/createDailySession") and
// its stream ("/talkToTovana/stream/v2") are the chat area's routes; this
// area adds the history of a session.
class ChatPackageArea : public RouteArea
{
public:
    explicit ChatPackageArea(StandinBackend &backend);

    struct SeededHistory
    {
        QString userId;
        QJsonArray items;
    };
    // session id -> history items a test put there; they come before the
    // messages streamed in that session.
    QHash<QString, SeededHistory> history;

private:
    [[nodiscard]] std::optional<QString> ownerOf(const QString &sessionId) const;
    [[nodiscard]] QJsonArray streamedItems(const QString &sessionId) const;

    StandinBackend &_backend;
};

} // namespace tovana::standin

#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>

namespace tovana {

class AppServices;

// The person's knowledge graph as triplets: {"sourceNode": {uuid, name,
// type, summary}, "targetNode": {...}, "edge": {fact, name}}. The client
// passes them on unread. Failures are raised as MemoriesRequestError:
// "Request timed out", "Authentication failed", "Memory graph service
// unavailable", "Failed to load memory graph: <status>".
class MemoryGraphApi
{
public:
    explicit MemoryGraphApi(AppServices &services);

    QCoro::Task<QJsonArray> getMemoryGraph();

    static constexpr qint64 kTimeoutMs = 30'000;

private:
    AppServices &_services;
};

} // namespace tovana

/*
 * Keeps interceptors in the order they were added and offers a back press to them from the end of
 * the list, stopping at the first that takes it.
 */
#include "back_button_dispatcher.h"

#include "service_parts.h"

namespace tovana {

BackButtonDispatcher &BackButtonDispatcher::instance()
{
    return ServiceParts::current().get<BackButtonDispatcher>(
        [] { return std::unique_ptr<BackButtonDispatcher>(new BackButtonDispatcher()); });
}

void BackButtonDispatcher::resetForTesting()
{
    instance()._entries.clear();
}

BackButtonDispatcher::Id BackButtonDispatcher::add(Interceptor interceptor)
{
    // Ids only count up, and resetForTesting() leaves the counter alone, so an id kept from before
    // a reset matches no later entry.
    const Id id = _nextId++;
    _entries.append({id, std::move(interceptor)});
    return id;
}

bool BackButtonDispatcher::remove(Id id)
{
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries.at(i).id == id) {
            _entries.removeAt(i);
            return true;
        }
    }
    return false;
}

bool BackButtonDispatcher::contains(Id id) const
{
    for (const auto &entry : _entries) {
        if (entry.id == id)
            return true;
    }
    return false;
}

bool BackButtonDispatcher::dispatch()
{
    // A copy: an interceptor may remove itself or others while it runs.
    const auto entries = _entries;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        // An empty interceptor is passed over like one that answers false: with 1, 2 and 3
        // registered, 2 is asked only after 3 declines.
        if (it->interceptor && it->interceptor())
            return true;
    }
    return false;
}

} // namespace tovana

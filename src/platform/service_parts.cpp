#include "service_parts.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tovana {

namespace {
struct PartEntry
{
    std::type_index type;
    std::shared_ptr<void> part;
};

// The parts of one root, in the order they were made.
using PartList = std::vector<PartEntry>;

// One lock for every root's parts: a lookup is short, and making a part runs
// outside it.
std::mutex &partListMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

// Lives as long as the process, like the roots that use it.
const std::shared_ptr<PartList> &processPartList()
{
    static const auto *parts = new std::shared_ptr<PartList>(std::make_shared<PartList>());
    return *parts;
}

std::unordered_map<const PlatformServices *, std::shared_ptr<PartList>> &partListsByRoot()
{
    static auto *roots = new std::unordered_map<const PlatformServices *, std::shared_ptr<PartList>>;
    return *roots;
}

// Under the lock.
PartList &partListOf(const PlatformServices *root)
{
    auto &list = partListsByRoot()[root];
    if (!list)
        list = std::make_shared<PartList>();
    return *list;
}

PartList::iterator findPartIn(PartList &list, std::type_index type)
{
    return std::find_if(list.begin(), list.end(), [type](const PartEntry &e) { return e.type == type; });
}
} // namespace

std::shared_ptr<void> ServiceParts::find(std::type_index type) const
{
    std::lock_guard lock(partListMutex());
    auto &list = partListOf(_root);
    const auto it = findPartIn(list, type);
    return it == list.end() ? nullptr : it->part;
}

std::shared_ptr<void> ServiceParts::add(std::type_index type, std::shared_ptr<void> made) const
{
    std::shared_ptr<void> kept;
    {
        std::lock_guard lock(partListMutex());
        auto &list = partListOf(_root);
        const auto it = findPartIn(list, type);
        if (it == list.end()) {
            list.push_back({type, made});
            return made;
        }
        kept = it->part;
    }
    // Another thread made one first; ours goes, outside the lock.
    made.reset();
    return kept;
}

void ServiceParts::replace(std::type_index type, std::shared_ptr<void> part) const
{
    std::shared_ptr<void> old;
    std::lock_guard lock(partListMutex());
    auto &list = partListOf(_root);
    const auto it = findPartIn(list, type);
    if (it != list.end()) {
        old = std::move(it->part);
        list.erase(it);
    }
    if (part)
        list.push_back({type, std::move(part)});
    // old goes after the lock (declared before it).
}

void ServiceParts::release() const
{
    // One at a time and outside the lock: a part's destructor may still ask
    // the root for another (one made meanwhile is released too).
    for (;;) {
        std::shared_ptr<void> last;
        {
            std::lock_guard lock(partListMutex());
            const auto found = partListsByRoot().find(_root);
            if (found == partListsByRoot().end())
                return;
            auto &list = *found->second;
            // The process's own parts stay until exit.
            if (list.empty() || found->second == processPartList()) {
                partListsByRoot().erase(found);
                return;
            }
            last = std::move(list.back().part);
            list.pop_back();
        }
        last.reset();
    }
}

void ServiceParts::useProcessStore() const
{
    std::lock_guard lock(partListMutex());
    partListsByRoot()[_root] = processPartList();
}

} // namespace tovana

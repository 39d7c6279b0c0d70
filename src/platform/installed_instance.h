#pragma once

#include <memory>
#include <utility>

namespace tovana {

// The one process-wide instance of a service or platform interface, held by
// a std::shared_ptr or a std::unique_ptr. Tests install a fake or reset it;
// an empty slot is filled with the default on next use.
template<typename Interface, template<typename...> class Holder = std::shared_ptr>
Holder<Interface> &installedInstanceSlot()
{
    static Holder<Interface> instance;
    return instance;
}

template<typename Interface, template<typename...> class Holder = std::shared_ptr, typename MakeDefault>
Holder<Interface> &installedInstance(MakeDefault makeDefault)
{
    auto &instance = installedInstanceSlot<Interface, Holder>();
    if (!instance)
        instance = makeDefault();
    return instance;
}

template<typename Interface>
void installInstance(std::shared_ptr<Interface> instance)
{
    installedInstanceSlot<Interface>() = std::move(instance);
}

} // namespace tovana

#pragma once

#include "platform_services.h"

#include <memory>
#include <typeindex>
#include <typeinfo>

namespace tovana {

// The further services of a composition root, one of each type: the ones a
// library reaches through X::instance() (the meeting platform, connectivity,
// the clip and message services, …). A part is made on first use by the
// accessor's make() (a std::shared_ptr<T> or std::unique_ptr<T>), or set by
// whoever builds the root (start-up's choice, a test's fake). The parts die
// with their root, the last made first, while the root is still current, so
// a part may use those made before it until it goes.
//
// Safe from any thread; make() runs without the lock, so it may ask for
// other parts.
class ServiceParts
{
public:
    explicit ServiceParts(const PlatformServices &root)
        : _root(&root)
    {
    }
    // The parts of PlatformServices::current().
    [[nodiscard]] static ServiceParts current() { return ServiceParts(PlatformServices::current()); }

    template<typename T, typename Make>
    T &get(Make make) const
    {
        return *shared<T>(std::move(make));
    }
    template<typename T, typename Make>
    std::shared_ptr<T> shared(Make make) const
    {
        if (auto found = find(typeid(T)))
            return std::static_pointer_cast<T>(std::move(found));
        std::shared_ptr<T> made = make();
        return std::static_pointer_cast<T>(add(typeid(T), std::move(made)));
    }
    // Sets the root's T; nullptr makes the default again on next use.
    template<typename T>
    void set(std::shared_ptr<T> part) const
    {
        replace(typeid(T), std::move(part));
    }
    // The root's T if it has one yet, without making it.
    template<typename T>
    [[nodiscard]] std::shared_ptr<T> find() const
    {
        return std::static_pointer_cast<T>(find(typeid(T)));
    }

    // Destroys the root's parts, the last made first. Each root does this
    // as it goes; AppServices before its own members, which parts may use.
    // The process's own parts stay until exit.
    void release() const;
    // The process's own root (current before any other is) keeps its parts
    // in the process's store, so the fallbacks of both layers share them.
    void useProcessStore() const;

private:
    [[nodiscard]] std::shared_ptr<void> find(std::type_index type) const;
    // Keeps made unless another thread added one first; returns the one kept.
    std::shared_ptr<void> add(std::type_index type, std::shared_ptr<void> made) const;
    void replace(std::type_index type, std::shared_ptr<void> part) const;

    const PlatformServices *_root;
};

} // namespace tovana

#pragma once

#include <QList>

#include <functional>

namespace tovana {

// The application's back-button interceptors. A screen registers one while it
// is open and removes exactly that one when it closes; the newest interceptor
// is asked first and the first that answers true handles the press.
class BackButtonDispatcher
{
public:
    using Interceptor = std::function<bool()>;
    using Id = int;

    static BackButtonDispatcher &instance();
    static void resetForTesting();

    Id add(Interceptor interceptor);
    // Removes the interceptor registered under id; false when none is.
    bool remove(Id id);
    // Offers the press to the interceptors, newest first; true when handled.
    bool dispatch();

    [[nodiscard]] int count() const { return int(_entries.size()); }
    [[nodiscard]] bool contains(Id id) const;

private:
    struct Entry
    {
        Id id;
        Interceptor interceptor;
    };
    QList<Entry> _entries;
    Id _nextId = 1;
};

} // namespace tovana

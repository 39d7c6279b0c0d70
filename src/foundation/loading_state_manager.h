#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace tovana {

// A process-wide holder of named loading counters, created at start-up.
class LoadingStateManager
{
public:
    static LoadingStateManager &instance();

    [[nodiscard]] const QHash<QString, int> &loadingCounts() const { return _loadingCounts; }
    [[nodiscard]] qsizetype listenerCount() const { return _listeners.size(); }

private:
    LoadingStateManager() = default;

    QHash<QString, int> _loadingCounts;
    QList<std::function<void()>> _listeners;
};

} // namespace tovana

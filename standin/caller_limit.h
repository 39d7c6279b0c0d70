#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace tovana::standin {

// At most `count` events of one caller in any `windowMs`: each caller has a
// budget of its own, so one person's misuse limits nobody else.
class CallerLimit
{
public:
    CallerLimit(int count, qint64 windowMs)
        : _count(count)
        , _windowMs(windowMs)
    {
    }

    // Whether the caller may act now; events older than the window are forgotten.
    [[nodiscard]] bool allows(const QString &caller, qint64 nowMs)
    {
        auto it = _events.find(caller);
        if (it == _events.end())
            return true;
        it->removeIf([&](qint64 at) { return at <= nowMs - _windowMs; });
        if (it->isEmpty()) {
            _events.erase(it);
            return true;
        }
        return it->size() < _count;
    }
    void record(const QString &caller, qint64 nowMs) { _events[caller].append(nowMs); }
    // allows(), and counts the event when it does.
    [[nodiscard]] bool take(const QString &caller, qint64 nowMs)
    {
        if (!allows(caller, nowMs))
            return false;
        record(caller, nowMs);
        return true;
    }

private:
    int _count;
    qint64 _windowMs;
    QHash<QString, QList<qint64>> _events; // by caller: when its recent events came
};

} // namespace tovana::standin

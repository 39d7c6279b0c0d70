#pragma once

#include <QObject>

#include <QCoroTask>

namespace tovana {

// Races a task against a limit on the clock.
class ClockDeadline : public QObject
{
    Q_OBJECT
public:
    // True when the task finished within limitMs (its exception, if any, is
    // rethrown); false when the limit passed first. A task that overruns keeps
    // running on its own and its outcome is dropped.
    static QCoro::Task<bool> finishesWithin(QCoro::Task<> task, qint64 limitMs);

Q_SIGNALS:
    void wake();
};

} // namespace tovana

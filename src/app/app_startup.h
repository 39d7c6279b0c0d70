#pragma once

#include <QCoroTask>
#include <QObject>

class QQmlApplicationEngine;

namespace tovana {

// Runs the start-up sequence, strictly in order, then loads the root window.
class AppStartup : public QObject
{
    Q_OBJECT
public:
    void run(QQmlApplicationEngine &engine);

Q_SIGNALS:
    void rootLoaded();

private:
    QCoro::Task<> _run(QQmlApplicationEngine *engine);
};

} // namespace tovana

#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class ClockTimer;

// A repeating tick for the chat's small indicators (cycling dots), on the
// app's clock so that tests run it in virtual time.
class ClockTicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int intervalMs READ intervalMs WRITE setIntervalMs NOTIFY intervalMsChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
public:
    explicit ClockTicker(QObject *parent = nullptr);
    ~ClockTicker() override;

    [[nodiscard]] int intervalMs() const { return _intervalMs; }
    void setIntervalMs(int ms);
    [[nodiscard]] bool running() const { return _running; }
    void setRunning(bool running);

Q_SIGNALS:
    void intervalMsChanged();
    void runningChanged();
    void tick();

private:
    void restart();

    QPointer<ClockTimer> _timer;
    int _intervalMs = 1000;
    bool _running = false;
};

} // namespace tovana

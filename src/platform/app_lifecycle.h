#pragma once

#include <QObject>

namespace tovana {

// The application's lifecycle as observers see it. The window layer reports
// each change (from the platform's application state); services such as the
// screen-time tracker listen.
class AppLifecycle : public QObject
{
    Q_OBJECT
public:
    enum class State { Detached, Resumed, Inactive, Hidden, Paused };
    Q_ENUM(State)

    static AppLifecycle &instance();

    void report(State state);
    // The state as a log line names it ("paused").
    [[nodiscard]] static const char *stateName(State state);
    [[nodiscard]] State current() const { return _current; }

Q_SIGNALS:
    void stateChanged(tovana::AppLifecycle::State state);

private:
    State _current = State::Resumed;
};

} // namespace tovana

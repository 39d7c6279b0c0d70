#pragma once

#include <QString>

#include <QCoroTask>

namespace tovana {

// Asks the backend to generate a handle from the person's names when they
// have none, at most once per 300 s, never showing anything: every outcome is
// one analytics event.
class HandleAutoGenerator
{
public:
    static constexpr qint64 kThrottleMs = 300'000;
    static constexpr qint64 kRequestTimeoutMs = 10'000;
    static constexpr auto kLastAttemptKey = "handle_autogen_last_attempt_at";

    // One attempt; never raises.
    static QCoro::Task<> attempt(QString userId, QString token);

    // Attempts started and not yet finished. Nobody awaits an attempt, so
    // whoever tears the services down (a test's fixture) waits for none left.
    [[nodiscard]] static int inFlight();
};

} // namespace tovana

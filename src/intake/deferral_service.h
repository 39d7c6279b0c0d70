#pragma once

#include <QMap>
#include <QString>

namespace tovana {

class Clock;
class KeyValueStore;

// When each intake question was last put off, in milliseconds since the
// epoch, kept as one JSON object under "intake_question_deferrals". The
// record outlives sign-out. A record that is not such an object reads as
// empty and the next deferral replaces it.
class DeferralService
{
public:
    static constexpr auto kKey = "intake_question_deferrals";

    DeferralService(KeyValueStore &store, Clock &clock);

    void defer(const QString &questionId);
    [[nodiscard]] QMap<QString, qint64> load() const;

private:
    KeyValueStore &_store;
    Clock &_clock;
};

} // namespace tovana

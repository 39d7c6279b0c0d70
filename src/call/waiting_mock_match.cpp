/*
 * Stands in for the matchmaking queue with a timer: start() books a single shot whose end emits a
 * built-in profile. Both start() and stop() drop a shot still pending, so a start brings at most
 * one match.
 */
#include "waiting_mock_match.h"

#include "platform/clock.h"

using namespace Qt::StringLiterals;

namespace tovana {

WaitingMockMatch::WaitingMockMatch(Clock &clock, QObject *parent)
    : QObject(parent)
    , _clock(clock)
{
}

QVariantMap WaitingMockMatch::profile(int index)
{
    static const QList<QVariantMap> profiles{
        {{u"name"_s, u"Hannah"_s},
         {u"age"_s, 24},
         {u"location"_s, u"Los Angeles, CA"_s},
         {u"imageUrl"_s, u"https://images.unsplash.com/photo-1494790108377-be9c29b29330?w=400"_s}},
        {{u"name"_s, u"Daniel"_s},
         {u"age"_s, 28},
         {u"location"_s, u"New York, NY"_s},
         {u"imageUrl"_s, u"https://images.unsplash.com/photo-1500648767791-00dcc994a43e?w=400"_s}},
        {{u"name"_s, u"Grace"_s},
         {u"age"_s, 22},
         {u"location"_s, u"Chicago, IL"_s},
         {u"imageUrl"_s, u"https://images.unsplash.com/photo-1438761681033-6461ffad8d80?w=400"_s}},
        {{u"name"_s, u"Caleb"_s},
         {u"age"_s, 26},
         {u"location"_s, u"Austin, TX"_s},
         {u"imageUrl"_s, u"https://images.unsplash.com/photo-1506794778202-cad84cf45f1d?w=400"_s}},
    };
    // Wraps round: index 5 gives the second profile. The index must not be negative.
    return profiles.at(index % profiles.size());
}

void WaitingMockMatch::start()
{
    const auto second = [this] { return int(_clock.now().time().second()); };
    stop();
    // The delay comes from the second at the start, the profile from the second at the end:
    // started at second 10 it waits 4 s and, firing at second 14, picks index 2.
    _timer = _clock.singleShot((second() % 3 + 3) * 1000, this,
                               [this, second] { Q_EMIT matchFound(profile(second() % 4)); });
}

void WaitingMockMatch::stop()
{
    if (_timer) {
        _timer->stop();
        _timer->deleteLater();
    }
    _timer = nullptr;
}

} // namespace tovana

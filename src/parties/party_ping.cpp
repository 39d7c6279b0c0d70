/*
 * Plays the search sound once: loading and starting run under a time limit, then the player is
 * held while the sound plays out. Exceptions are caught and logged, so the caller gets none of
 * them.
 */
#include "party_ping.h"

#include "matchmaking/ping_sound.h"
#include "matchmaking/time_limit.h"
#include "platform/audio_player.h"
#include "platform/clock.h"

#include <QLoggingCategory>

namespace tovana {

Q_LOGGING_CATEGORY(lcPartyPing, "tovana.parties.ping")

namespace {
// With both used in full the ping takes about 3000 ms, since the second wait also follows a start
// that ran out of time.
constexpr qint64 kPartyPingStartLimitMs = 1000;
constexpr qint64 kPartyPingPlayMs = 2000;

// Takes the pointer by value, so the coroutine owns a share of the player across its waits.
QCoro::Task<> startPartyPing(std::shared_ptr<AudioPlayer> player)
{
    co_await player->setAudioSource(std::make_shared<PingSound>());
    co_await player->play();
}
} // namespace

QCoro::Task<> playPartySearchPing(Clock &clock)
{
    try {
        std::shared_ptr<AudioPlayer> player = AudioPlayer::create();
        // Without an audio device loading or starting may never finish.
        const bool started = co_await withTimeLimit(startPartyPing(player), kPartyPingStartLimitMs, clock,
                                                    lcPartyPing());
        if (!started)
            qCDebug(lcPartyPing) << "Search ping did not start in time";
        // Kept until it played out.
        co_await clock.sleep(kPartyPingPlayMs);
    } catch (const std::exception &e) {
        qCDebug(lcPartyPing) << "Search ping failed:" << e.what();
    }
}

} // namespace tovana

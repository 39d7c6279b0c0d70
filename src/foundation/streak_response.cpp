/*
 * Maps the streak answer between JSON and optional fields, one key to one field in both
 * directions. A streak of 0 stays a value, distinct from an absent one, and a key added on one
 * side needs its counterpart on the other to survive a round trip.
 */
#include "streak_response.h"

#include "json_read.h"

using namespace Qt::StringLiterals;

namespace tovana {

StreakResponse StreakResponse::fromJson(const QJsonObject &json)
{
    StreakResponse r;
    r.message = JsonRead::text(json, u"message"_s);
    r.userId = JsonRead::text(json, u"user_id"_s);
    r.currentStreak = JsonRead::integer(json, u"current_streak"_s);
    r.allTimeHighStreak = JsonRead::integer(json, u"all_time_high_streak"_s);
    return r;
}

QJsonObject StreakResponse::toJson() const
{
    return QJsonObject{
        {u"message"_s, JsonRead::orNull(message)},
        {u"user_id"_s, JsonRead::orNull(userId)},
        {u"current_streak"_s, JsonRead::orNull(currentStreak)},
        {u"all_time_high_streak"_s, JsonRead::orNull(allTimeHighStreak)},
    };
}

} // namespace tovana

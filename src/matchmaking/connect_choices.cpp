/*
 * Turns the connect screen's choices into the filters of a queue join and into analytics
 * properties. The join leaves a filter unset where the choice is the neutral one, while the
 * analytics map reports the same values as they are.
 */
#include "connect_choices.h"

using namespace Qt::StringLiterals;

namespace tovana {

MatchmakingJoinRequest joinRequestFor(const ConnectChoices &choices, const QString &token, const QString &intention,
                                      bool force, const std::optional<QString> &matchMode)
{
    // The intention comes from the parameter, not from choices.intention.
    MatchmakingJoinRequest r;
    r.interests = {intention};
    r.token = token;
    r.force = force;
    const auto &p = choices.preferences;
    if (p.localMode) {
        // Coordinates go out as a pair or not at all, but the radius is sent whenever local mode
        // is on.
        if (p.localLatitude && p.localLongitude) {
            r.latitude = p.localLatitude;
            r.longitude = p.localLongitude;
        }
        r.radiusMiles = p.localRadiusMiles;
    }
    if (p.genderPreference != u"everyone"_s)
        r.genderPreference = p.genderPreference;
    if (!p.userGender.isEmpty())
        r.userGender = p.userGender;
    if (!p.intentionText.isEmpty())
        r.intentionText = p.intentionText;
    // The full range 18 to 65 counts as no age filter. Moving one end sends both: 18 to 64 sets
    // the minimum to 18 and the maximum to 64.
    if (!(p.ageMin == 18 && p.ageMax == 65)) {
        r.preferredAgeMin = p.ageMin;
        r.preferredAgeMax = p.ageMax;
    }
    if (p.language != u"any"_s)
        r.preferredLanguage = p.language;
    const auto &s = choices.onboardingSignals;
    // A missing key reads as an empty string, so missing and empty signals both stay unset in the
    // request.
    const auto signal = [&s](const QString &key) -> std::optional<QString> {
        const auto value = s.value(key);
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    };
    r.vibePreference = signal(u"vibe_preference"_s);
    r.lifeStage = signal(u"life_stage"_s);
    r.faithJourney = signal(u"faith_journey"_s);
    r.churchPlaceId = signal(u"church_place_id"_s);
    r.denomination = signal(u"denomination"_s);
    r.city = signal(u"city"_s);
    r.matchMode = matchMode;
    return r;
}

QVariantMap flowStartedProperties(const QString &intention, bool solo, const std::optional<QString> &mode,
                                  const MatchPreferences &prefs)
{
    // Neutral values such as "everyone" or 18 to 65 are reported here, and a missing mode becomes
    // "default".
    return QVariantMap{{u"category"_s, intention},
                       {u"is_solo"_s, solo},
                       {u"match_mode"_s, mode.value_or(u"default"_s)},
                       {u"is_local_mode"_s, prefs.localMode},
                       {u"gender_preference"_s, prefs.genderPreference},
                       {u"preferred_language"_s, prefs.language},
                       {u"age_min"_s, prefs.ageMin},
                       {u"age_max"_s, prefs.ageMax}};
}

} // namespace tovana

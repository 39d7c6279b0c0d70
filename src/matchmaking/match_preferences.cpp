/*
 * Translates between stored values and the connect screen's match preferences: the intake's gender
 * answer into the screen's words, and the settings store into one struct.
 */
#include "match_preferences.h"

#include "foundation/preferences.h"

using namespace Qt::StringLiterals;

namespace tovana {

QString ownGenderFromIntake(const std::optional<QString> &intakeAnswer)
{
    if (!intakeAnswer || intakeAnswer->isEmpty())
        return {};
    if (*intakeAnswer == u"Male"_s)
        return u"male"_s;
    if (*intakeAnswer == u"Female"_s)
        return u"female"_s;
    // The comparison is case-sensitive, so even "male" in lower case ends up here.
    return u"other"_s;
}

MatchPreferences storedMatchPreferences(Preferences &store, MatchPreferences current)
{
    auto read = std::move(current);
    const auto pin = store.getLocalPin();
    read.localRadiusMiles = store.getLocalRadiusMiles();
    read.guidelinesAcknowledged = store.getBool(kGuidelinesAcknowledgedKey.toString()).value_or(false);
    read.genderPreference = store.getGenderPreference();
    read.userGender = store.getUserGender();
    read.intentionText = store.getIntentionText();
    read.ageMin = int(store.getPreferredAgeMin());
    read.ageMax = int(store.getPreferredAgeMax());
    read.language = store.getPreferredLanguage();
    // Without a saved pin the three location fields keep what `current` held; a pin without a name
    // still gets a label to show.
    if (pin) {
        read.localLatitude = pin->latitude;
        read.localLongitude = pin->longitude;
        read.localPlaceName = pin->name.isEmpty() ? u"Saved location"_s : pin->name;
    }
    return read;
}

} // namespace tovana

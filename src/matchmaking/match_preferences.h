#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tovana {

class Preferences;

// Whether the person accepted the community guidelines on this device.
inline constexpr QStringView kGuidelinesAcknowledgedKey = u"general_guidelines_acknowledged";

// The connect screen's match preferences, as loaded from the settings store
// and changed by the preferences sheet.
struct MatchPreferences
{
    QString genderPreference = QStringLiteral("everyone");
    QString userGender;
    QString intentionText;
    int ageMin = 18;
    int ageMax = 65;
    QString language = QStringLiteral("english");
    // Only for as long as the screen lives; never stored.
    bool localMode = false;
    double localRadiusMiles = 10;
    std::optional<double> localLatitude;
    std::optional<double> localLongitude;
    std::optional<QString> localPlaceName;
    bool guidelinesAcknowledged = false;

    bool operator==(const MatchPreferences &) const = default;
};

// The person's own gender as the intake questionnaire stored it ("Male",
// "Female", anything else) in the screen's words; empty for no answer.
[[nodiscard]] QString ownGenderFromIntake(const std::optional<QString> &intakeAnswer);

// The preferences as the settings store holds them; what it does not hold
// (the local mode) is kept from `current`.
[[nodiscard]] MatchPreferences storedMatchPreferences(Preferences &store, MatchPreferences current);

} // namespace tovana

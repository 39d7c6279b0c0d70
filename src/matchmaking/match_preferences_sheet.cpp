/*
 * Keeps a working copy of the preferences while the sheet is open and turns each action in it into
 * a changed copy plus a signal. Later actions read that copy, so a step starts from the ages last
 * reported, not from the screen. The age window follows the ages and is announced only when it
 * really changes.
 */
#include "match_preferences_sheet.h"

#include "platform/haptics.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

MatchPreferencesSheet::MatchPreferencesSheet(const MatchPreferences &current, QObject *parent)
    : QObject(parent)
    , _window(AgeWindow::around(current.ageMin, current.ageMax))
    , _fieldText(current.intentionText)
    , _prefs(current)
{
}

void MatchPreferencesSheet::setWindow(AgeWindow window)
{
    if (_window == window)
        return;
    _window = window;
    Q_EMIT windowChanged();
}

void MatchPreferencesSheet::setAskOwnGender(bool ask)
{
    if (_askOwnGender == ask)
        return;
    _askOwnGender = ask;
    Q_EMIT askOwnGenderChanged();
}

void MatchPreferencesSheet::chooseGenderPreference(const QString &value)
{
    Haptics::light();
    _prefs.genderPreference = value;
    Q_EMIT genderPreferenceChosen(value);
    // Everyone needs no own gender, so the question goes away; a narrower choice asks for it only
    // while none is known.
    if (value == u"everyone"_s)
        setAskOwnGender(false);
    else if (_prefs.userGender.isEmpty())
        setAskOwnGender(true);
}

void MatchPreferencesSheet::chooseOwnGender(const QString &label)
{
    Haptics::light();
    _prefs.userGender = label.toLower();
    Q_EMIT ownGenderChosen(_prefs.userGender);
    setAskOwnGender(false);
}

bool MatchPreferencesSheet::canStepMinimum(int minimum, int maximum, int delta)
{
    // A step must leave the minimum at least one year below the maximum: at 24 and 25 it cannot go
    // up.
    return delta < 0 ? minimum > AgeWindow::kMin : minimum < maximum - 1;
}

bool MatchPreferencesSheet::canStepMaximum(int minimum, int maximum, int delta)
{
    return delta < 0 ? maximum > minimum + 1 : maximum < AgeWindow::kMax;
}

void MatchPreferencesSheet::stepMinimum(int delta)
{
    if (delta == 0 || !canStepMinimum(_prefs.ageMin, _prefs.ageMax, delta))
        return;
    // Only the sign of delta counts, so a delta of 5 at age 20 gives 21.
    _prefs.ageMin += delta < 0 ? -1 : 1;
    Q_EMIT ageMinimumChosen(_prefs.ageMin);
    setWindow(_window.afterStep(_prefs.ageMin, _prefs.ageMax));
}

void MatchPreferencesSheet::stepMaximum(int delta)
{
    if (delta == 0 || !canStepMaximum(_prefs.ageMin, _prefs.ageMax, delta))
        return;
    _prefs.ageMax += delta < 0 ? -1 : 1;
    Q_EMIT ageMaximumChosen(_prefs.ageMax);
    setWindow(_window.afterStep(_prefs.ageMin, _prefs.ageMax));
}

void MatchPreferencesSheet::slide(double minimum, double maximum)
{
    // Slider positions are fractional; halves round away from zero, so 24.5 becomes 25.
    const int low = int(std::lround(minimum));
    const int high = int(std::lround(maximum));
    setWindow(_window.afterSlide(low, high));
    _prefs.ageMin = low;
    _prefs.ageMax = high;
    Q_EMIT ageMinimumChosen(low);
    Q_EMIT ageMaximumChosen(high);
}

void MatchPreferencesSheet::resetAges()
{
    Haptics::light();
    setWindow({AgeWindow::kMin, AgeWindow::kMax});
    _prefs.ageMin = AgeWindow::kMin;
    _prefs.ageMax = AgeWindow::kMax;
    Q_EMIT ageMinimumChosen(AgeWindow::kMin);
    Q_EMIT ageMaximumChosen(AgeWindow::kMax);
}

void MatchPreferencesSheet::editIntention(const QString &text)
{
    // The length counts UTF-16 units, so an emoji may use up two or more of them.
    const auto limited = text.left(kIntentionMaxLength);
    if (_fieldText != limited) {
        _fieldText = limited;
        Q_EMIT fieldTextChanged();
    }
    Q_EMIT intentionTextEdited(limited);
}

void MatchPreferencesSheet::switchLocalModeOff()
{
    Haptics::light();
    _prefs.localMode = false;
    Q_EMIT localModeSwitchedOff();
}

void MatchPreferencesSheet::close()
{
    if (!_open)
        return;
    // Cleared before the signals, so a slot that calls close() again returns early and closed() is
    // emitted once. Nothing sets it back to true; another opening needs a new object.
    _open = false;
    Q_EMIT openChanged();
    Q_EMIT closed();
}

} // namespace tovana

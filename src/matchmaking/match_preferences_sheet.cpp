#include "match_preferences_sheet.h"

#include "connect_home_state.h"

#include "foundation/mixpanel_analytics_service.h"
#include "platform/clock.h"
#include "platform/haptics.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

MatchPreferencesSheet::MatchPreferencesSheet(ConnectHomeState *screen, Clock *clock, QObject *parent)
    : QObject(parent)
    , _screen(screen)
    , _clock(clock ? clock : &Clock::instance())
{
    const auto &prefs = screen->preferences();
    _window = AgeWindow::around(prefs.ageMin, prefs.ageMax);
    _fieldText = prefs.intentionText;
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
    if (!_screen)
        return;
    Haptics::light();
    _screen->setGenderPreference(value);
    if (value == u"everyone"_s)
        setAskOwnGender(false);
    else if (_screen->preferences().userGender.isEmpty())
        setAskOwnGender(true);
}

void MatchPreferencesSheet::chooseOwnGender(const QString &label)
{
    if (!_screen)
        return;
    Haptics::light();
    _screen->setUserGender(label.toLower());
    setAskOwnGender(false);
}

bool MatchPreferencesSheet::canStepMinimum(int minimum, int maximum, int delta)
{
    return delta < 0 ? minimum > AgeWindow::kMin : minimum < maximum - 1;
}

bool MatchPreferencesSheet::canStepMaximum(int minimum, int maximum, int delta)
{
    return delta < 0 ? maximum > minimum + 1 : maximum < AgeWindow::kMax;
}

void MatchPreferencesSheet::stepMinimum(int delta)
{
    if (!_screen || delta == 0)
        return;
    const auto &prefs = _screen->preferences();
    if (!canStepMinimum(prefs.ageMin, prefs.ageMax, delta))
        return;
    const int minimum = prefs.ageMin + (delta < 0 ? -1 : 1);
    _screen->setAgeMinimum(minimum);
    setWindow(_window.afterStep(minimum, prefs.ageMax));
}

void MatchPreferencesSheet::stepMaximum(int delta)
{
    if (!_screen || delta == 0)
        return;
    const auto &prefs = _screen->preferences();
    if (!canStepMaximum(prefs.ageMin, prefs.ageMax, delta))
        return;
    const int maximum = prefs.ageMax + (delta < 0 ? -1 : 1);
    _screen->setAgeMaximum(maximum);
    setWindow(_window.afterStep(prefs.ageMin, maximum));
}

void MatchPreferencesSheet::slide(double minimum, double maximum)
{
    if (!_screen)
        return;
    const int low = int(std::lround(minimum));
    const int high = int(std::lround(maximum));
    setWindow(_window.afterSlide(low, high));
    _screen->setAgeMinimum(low);
    _screen->setAgeMaximum(high);
}

void MatchPreferencesSheet::resetAges()
{
    if (!_screen)
        return;
    Haptics::light();
    setWindow({AgeWindow::kMin, AgeWindow::kMax});
    _screen->setAgeMinimum(AgeWindow::kMin);
    _screen->setAgeMaximum(AgeWindow::kMax);
}

void MatchPreferencesSheet::editIntention(const QString &text)
{
    const auto limited = text.left(kIntentionMaxLength);
    if (_fieldText != limited) {
        _fieldText = limited;
        Q_EMIT fieldTextChanged();
    }
    if (_intentionSave)
        _intentionSave->deleteLater();
    // Not parented to the sheet: a save still due when the sheet closes runs.
    _intentionSave = _clock->singleShot(kIntentionSaveDelayMs, _screen ? static_cast<QObject *>(_screen.data()) : this,
                                        [screen = _screen, value = limited] {
                                            if (screen)
                                                screen->setIntentionText(value);
                                        });
}

void MatchPreferencesSheet::switchLocalModeOff()
{
    if (!_screen)
        return;
    Haptics::light();
    _screen->setLocalMode(false);
}

void MatchPreferencesSheet::close()
{
    if (!_open)
        return;
    _open = false;
    if (_screen) {
        const auto &prefs = _screen->preferences();
        _screen->productAnalytics().track(u"match_preferences_saved"_s,
                                          {{u"gender_preference"_s, prefs.genderPreference},
                                           {u"age_min"_s, prefs.ageMin},
                                           {u"age_max"_s, prefs.ageMax},
                                           {u"language"_s, prefs.language},
                                           {u"local_mode"_s, prefs.localMode},
                                           {u"has_intention_text"_s, !prefs.intentionText.isEmpty()}});
    }
    Q_EMIT openChanged();
    Q_EMIT closed();
}

} // namespace tovana

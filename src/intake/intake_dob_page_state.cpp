/*
 * Holds the three date boxes as typed: setAnswer() fills them from the stored text, edits change
 * just the boxes and the message, and confirm() has IntakeDobRules check them and writes the
 * answer back.
 */
#include "intake_dob_page_state.h"

#include "intake_answer.h"
#include "intake_dob_rules.h"

#include "platform/clock.h"
#include "platform/haptics.h"

namespace tovana {

IntakeDobPageState::IntakeDobPageState(QObject *parent)
    : QObject(parent)
{
}

void IntakeDobPageState::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void IntakeDobPageState::setAnswer(IntakeAnswer *answer)
{
    if (_answer == answer)
        return;
    _answer = answer;
    // A null answer empties the boxes, and so does text that is not three parts joined by dashes.
    const auto boxes = IntakeDobRules::seed(answer ? answer->text() : QString());
    _month = boxes.month;
    _day = boxes.day;
    _year = boxes.year;
    Q_EMIT answerChanged();
    Q_EMIT boxesChanged();
}

// A real edit drops the old message; setting the same text again keeps it and sends no signal back
// to a bound field.
void IntakeDobPageState::setMonth(const QString &text)
{
    if (_month == text)
        return;
    _month = text;
    Q_EMIT boxesChanged();
    _setError({});
}

void IntakeDobPageState::setDay(const QString &text)
{
    if (_day == text)
        return;
    _day = text;
    Q_EMIT boxesChanged();
    _setError({});
}

void IntakeDobPageState::setYear(const QString &text)
{
    if (_year == text)
        return;
    _year = text;
    Q_EMIT boxesChanged();
    _setError({});
}

void IntakeDobPageState::_setError(const QString &error)
{
    if (_error == error)
        return;
    _error = error;
    Q_EMIT errorChanged();
}

bool IntakeDobPageState::confirm()
{
    const auto &clock = _services ? _services->clock() : Clock::instance();
    // Read at each confirm and in local time, so a page left open past midnight judges the age by
    // the new day.
    const auto today = clock.now().toLocalTime().date();
    const auto check = IntakeDobRules::check({_month, _day, _year}, today);
    if (check.verdict != IntakeDobRules::Verdict::Valid) {
        _setError(check.error);
        Haptics::heavy();
        return false;
    }
    if (_answer)
        _answer->setText(check.answer);
    Haptics::light();
    Q_EMIT confirmed();
    return true;
}

} // namespace tovana

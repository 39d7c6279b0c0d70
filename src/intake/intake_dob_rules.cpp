/*
 * Decides whether three typed boxes make the birth date of an adult, and converts that date to and
 * from its stored text, without reading a clock or keeping any state.
 */
#include "intake_dob_rules.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

std::optional<int> boxNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<QDate> IntakeDobRules::tryBuildDate(const Boxes &boxes, const QDate &today)
{
    const auto month = boxNumber(boxes.month);
    const auto day = boxNumber(boxes.day);
    const auto year = boxNumber(boxes.year);
    if (!month || !day || !year)
        return std::nullopt;
    // A two-digit year is not expanded: "99" is the year 99 and is rejected. A date later this
    // year passes here and is left to isAdult.
    if (*year < kFirstYear || *year > today.year())
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool IntakeDobRules::isAdult(const QDate &date, const QDate &today)
{
    // With today 10 May 2024 the cut-off is 10 May 2006, so someone born that day passes and
    // someone born on 11 May does not.
    QDate cutOff(today.year() - kAdultYears, today.month(), today.day());
    if (!cutOff.isValid())
        cutOff = QDate(today.year() - kAdultYears, 3, 1);
    return date <= cutOff;
}

IntakeDobRules::Check IntakeDobRules::check(const Boxes &boxes, const QDate &today)
{
    const auto date = tryBuildDate(boxes, today);
    if (!date)
        return {Verdict::Invalid, {}, u"Enter a valid date (MM/DD/YYYY)"_s};
    if (!isAdult(*date, today))
        return {Verdict::Underage, {}, u"You must be 18 or older to use Tovana."_s};
    return {Verdict::Valid, answerText(*date), {}};
}

QString IntakeDobRules::answerText(const QDate &date)
{
    return u"%1-%2-%3"_s.arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

IntakeDobRules::Boxes IntakeDobRules::seed(const QString &answer)
{
    const auto parts = answer.trimmed().split(u'-');
    if (answer.trimmed().isEmpty() || parts.size() != 3)
        return {};
    // The text runs year, month, day: "2001-03-07" fills month 03, day 07 and year 2001. The parts
    // are not checked until the page confirms.
    return {parts.at(1), parts.at(2), parts.at(0)};
}

} // namespace tovana

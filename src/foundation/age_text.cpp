/*
 * Turns the gap between two times into a short age by dividing down through whole units, dropping
 * the remainder at each step.
 */
#include "age_text.h"

using namespace Qt::StringLiterals;

namespace tovana {

QString ageText(const QDateTime &time, const QDateTime &now)
{
    const qint64 seconds = time.secsTo(now);
    if (seconds < 60)
        return u"Just now"_s;
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + u"m ago"_s;
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + u"h ago"_s;
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + u"d ago"_s;
    // Ten days give 10 / 7 = 1, so "1w ago"; weeks are the last unit, however old the time is.
    return QString::number(days / 7) + u"w ago"_s;
}

} // namespace tovana

/*
 * Turns the raw values of a past session into display texts, derived numbers and yes/no answers
 * about its generated content. The functions keep no state, so the order of calls does not matter.
 * Dates and times pass through startMilliseconds, which settles the unit before a zone is applied.
 * The content checks use separate phrase sets: "Generating insights - please check back in a
 * moment" shows as generating, yet takeawaysArePlaceholder returns false for it.
 */
#include "session_overview_texts.h"

#include "foundation/json_read.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// Compared whole and case-sensitively in hasRealSummaryOrTakeaways, so a text that differs by one
// character counts as real content.
const QStringList kSummaryPlaceholders = {
    u"Conversation in progress - summary will be generated after more exchanges"_s,
    u"Summary generation in progress - please check back in a moment"_s};
const QStringList kTakeawaysPlaceholders = {u"Key insights will be available after more conversation"_s,
                                            u"Generating insights - please check back in a moment"_s};

QDateTime localStart(double startSeconds, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(SessionOverviewTexts::startMilliseconds(startSeconds), zone);
}
} // namespace

QString SessionOverviewTexts::formatDuration(qint64 seconds)
{
    if (seconds < 60)
        return u"%1 Seconds"_s.arg(seconds);
    // Leftover seconds are dropped: 5459 seconds become 90 minutes, split below into 1 hour and a
    // rest of 30, giving "1 Hour 30 Minutes".
    const qint64 minutes = secondsToMinutes(seconds);
    if (minutes < 60)
        return minutes == 1 ? u"1 Minute"_s : u"%1 Minutes"_s.arg(minutes);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return hours == 1 ? u"1 Hour"_s : u"%1 Hours"_s.arg(hours);
    if (hours == 1)
        return u"1 Hour %1 Minutes"_s.arg(rest);
    return u"%1 Hours %2 Minutes"_s.arg(hours).arg(rest);
}

qint64 SessionOverviewTexts::secondsToMinutes(qint64 seconds)
{
    return std::max<qint64>(0, seconds / 60);
}

qint64 SessionOverviewTexts::startMilliseconds(double startSeconds)
{
    // The product is taken as a double before the cast, so fractions of a second survive: 1.5
    // becomes 1500.
    return static_cast<qint64>(startSeconds < 10'000'000'000.0 ? startSeconds * 1000 : startSeconds);
}

QString SessionOverviewTexts::formattedDate(double startSeconds, const QTimeZone &zone)
{
    if (startSeconds <= 0)
        return u"Date unavailable"_s;
    const QDate date = localStart(startSeconds, zone).date();
    const int day = date.day();
    QString suffix = u"th"_s;
    // 11, 12 and 13 keep "th" although their last digits are 1, 2 and 3; 21 passes the test and
    // gets "st".
    if (day < 11 || day > 13) {
        if (day % 10 == 1)
            suffix = u"st"_s;
        else if (day % 10 == 2)
            suffix = u"nd"_s;
        else if (day % 10 == 3)
            suffix = u"rd"_s;
    }
    const QLocale english(QLocale::English);
    return u"%1%2 %3 %4"_s.arg(day).arg(suffix, english.monthName(date.month()), QString::number(date.year()));
}

QString SessionOverviewTexts::formattedTime(double startSeconds, const QTimeZone &zone)
{
    // Without this check an unknown start of 0 would be shown as the time of the 1970 epoch.
    if (startSeconds <= 0)
        return {};
    return QLocale(QLocale::English).toString(localStart(startSeconds, zone).time(), u"hh:mm AP"_s);
}

QString SessionOverviewTexts::lastGeneratedText(const QDateTime &time)
{
    return QLocale(QLocale::English).toString(time.toLocalTime(), u"MMM d, hh:mm AP"_s);
}

QList<QPointF> SessionOverviewTexts::moodPoints(const QList<double> &values)
{
    if (values.isEmpty())
        return {QPointF(0, 0)};
    QList<QPointF> points;
    const qsizetype n = values.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Clamping the index makes each end count its own value twice, so the result has as many
        // points as the input: 3, 6, 9 become 4, 6, 8.
        const double before = values[std::max<qsizetype>(0, i - 1)];
        const double after = values[std::min(n - 1, i + 1)];
        points.append(QPointF(double(i), (before + values[i] + after) / 3.0));
    }
    return points;
}

std::optional<qint64> SessionOverviewTexts::durationBetween(const std::optional<QString> &start,
                                                            const std::optional<QString> &end)
{
    if (!start || !end || start->isEmpty() || end->isEmpty())
        return std::nullopt;
    const QDateTime from = JsonRead::isoDateTime(*start);
    const QDateTime to = JsonRead::isoDateTime(*end);
    // Equal times also give no value, so a returned duration comes from an end strictly after the
    // start.
    if (!from.isValid() || !to.isValid() || to <= from)
        return std::nullopt;
    return from.secsTo(to);
}

std::optional<qint64> SessionOverviewTexts::durationOfMessageTimes(const QList<double> &timestamps)
{
    std::optional<double> first;
    std::optional<double> last;
    for (double stamp : timestamps) {
        // Each stamp is converted by itself, so a list may mix seconds and milliseconds; min and
        // max make its order irrelevant.
        if (stamp > 1'000'000'000'000.0)
            stamp /= 1000.0;
        first = first ? std::min(*first, stamp) : stamp;
        last = last ? std::max(*last, stamp) : stamp;
    }
    // An empty list leaves both unset, and testing first guards the dereferences. A single stamp,
    // or only equal ones, also yields nothing.
    if (!first || !(*first < *last))
        return std::nullopt;
    return static_cast<qint64>(*last - *first);
}

bool SessionOverviewTexts::summaryIsPlaceholder(const SessionOverViewModel *overview)
{
    if (!overview || overview->sessionSummary.isEmpty())
        return true;
    // Only a lone entry with this prefix counts; two or more entries are taken as a written
    // summary.
    return overview->sessionSummary.size() == 1
           && overview->sessionSummary.first().toLower().startsWith(u"session discussed:"_s);
}

bool SessionOverviewTexts::takeawaysArePlaceholder(const SessionOverViewModel *overview)
{
    if (!overview || overview->takeaways.isEmpty())
        return true;
    return overview->takeaways.toLower().contains(u"user showed engagement"_s);
}

bool SessionOverviewTexts::hasRealSummaryOrTakeaways(const SessionOverViewModel *overview)
{
    if (!overview)
        return false;
    const auto &summary = overview->sessionSummary;
    const bool realSummary = !summary.isEmpty()
                             && std::none_of(summary.begin(), summary.end(),
                                             [](const QString &item) { return kSummaryPlaceholders.contains(item); });
    const bool realTakeaways = !overview->takeaways.isEmpty() && !kTakeawaysPlaceholders.contains(overview->takeaways);
    return realSummary || realTakeaways;
}

bool SessionOverviewTexts::summaryShowsGenerating(const SessionOverViewModel *overview)
{
    if (!overview || overview->sessionSummary.isEmpty())
        return true;
    if (overview->sessionSummary.size() != 1)
        return false;
    const QString only = overview->sessionSummary.first().toLower();
    return only.contains(u"summary generation in progress"_s) || only.contains(u"conversation in progress"_s);
}

bool SessionOverviewTexts::takeawaysShowGenerating(const SessionOverViewModel *overview)
{
    if (!overview || overview->takeaways.isEmpty())
        return true;
    const QString text = overview->takeaways.toLower();
    return text.contains(u"generating insights"_s) || text.contains(u"will be available"_s);
}

bool SessionOverviewTexts::isLong(const QString &text, int maxCharacters)
{
    // Counts lines as newlines plus one, so four newlines are still short and five are long. A
    // text of exactly maxCharacters is not long.
    return text.count(u'\n') + 1 > 5 || text.size() > maxCharacters;
}

} // namespace tovana

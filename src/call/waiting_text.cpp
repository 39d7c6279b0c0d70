/*
 * Builds the waiting screen's texts from plain values, without state. Waits are coarsened before
 * they are shown: below a minute to steps of five seconds, above it to whole minutes.
 * formatEstimatedWait picks the wording by elapsed time first, then by the detailed estimate, then
 * by the plain average, and returns none when there is nothing worth showing.
 */
#include "waiting_text.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana::WaitingText {

namespace {

qint64 roundedFive(qint64 seconds)
{
    // Adding 2 before the integer division rounds to the nearest five: 12 gives 10, 13 gives 15.
    // The clamp keeps 1 from becoming "0s" and 58 from becoming "60s".
    return std::clamp<qint64>((seconds + 2) / 5 * 5, 5, 55);
}

qint64 roundedMinutes(qint64 seconds)
{
    return std::llround(double(seconds) / 60.0);
}

} // namespace

QString formatElapsedTime(qint64 seconds)
{
    const auto minutes = seconds / 60;
    const auto rest = seconds % 60;
    if (minutes == 0)
        return u"%1s"_s.arg(rest);
    return u"%1m %2s"_s.arg(minutes).arg(rest);
}

QString humanizeWaitSeconds(qint64 seconds)
{
    if (seconds < 60)
        return u"%1s"_s.arg(roundedFive(seconds));
    // Kept apart from the rounding below, which would already turn 90 seconds into 2 minutes; from
    // 120 on, 149 gives 2 and 150 gives 3.
    if (seconds < 120)
        return u"1 min"_s;
    return u"%1 min"_s.arg(roundedMinutes(seconds));
}

std::optional<QString> formatEstimatedWait(qint64 elapsedSeconds, const std::optional<WaitEstimateInfo> &estimate,
                                           bool hasWaitData, qint64 estimatedWaitSeconds)
{
    // The first twelve seconds show this fixed line whatever the estimate says.
    if (elapsedSeconds < 12)
        return u"Most matches happen in ~10\u201315s"_s;
    if (estimate) {
        // A low-confidence estimate never shows numbers, and it doesn't fall through to the plain
        // average either: it gives the "longer than usual" line when the median is over 60
        // seconds, otherwise none.
        const bool low = estimate->confidence == u"low"_s;
        if (low && estimate->estimateSource == u"default"_s)
            return std::nullopt;
        if (low)
            return estimate->p50Seconds > 60 ? std::optional(u"Taking longer than usual"_s) : std::nullopt;
        const auto a = humanizeWaitSeconds(estimate->p50Seconds);
        const auto b = humanizeWaitSeconds(estimate->p75Seconds);
        // The rounded texts are compared, not the seconds: 28 and 31 both read "30s" and collapse
        // to "~30s wait", while 20 and 45 give a range.
        return a == b ? u"~%1 wait"_s.arg(a) : u"~%1\u2013%2 wait"_s.arg(a, b);
    }
    if (hasWaitData && estimatedWaitSeconds > 0)
        return u"~%1 wait"_s.arg(humanizeWaitSeconds(estimatedWaitSeconds));
    return std::nullopt;
}

QString formatDisplayName(const QString &name)
{
    // Middle names are dropped: "Mary Ann Lee" becomes "Mary L.". split returns at least one part
    // even for an empty name, so first() is valid.
    const auto parts = name.trimmed().split(u' ');
    if (parts.size() >= 2 && !parts.last().isEmpty())
        return parts.first() + u' ' + parts.last().left(1) + u'.';
    return parts.first();
}

QString firstWord(const QString &name)
{
    return name.section(u' ', 0, 0);
}

QString partyProgress(int accepted, int total)
{
    // Three quarters of the party, rounded up in integers: 4 members need 3, 5 need 4, 6 need 5.
    const int needed = (total * 3 + 3) / 4;
    return u"%1 of %2 accepted (need %3)"_s.arg(accepted).arg(total).arg(needed);
}

QStringList searchingTips(const QString &firstInterest, bool groupMode, bool isLocalMode)
{
    // Tested before groupMode, so a Bible study search gets its own tips whether or not the group
    // flag is set.
    if (firstInterest == u"bible_study"_s) {
        if (isLocalMode)
            return {u"Finding a study group near you..."_s, u"Gathering Believers in your area..."_s,
                    u"Preparing your study circle..."_s, u"Connecting you with local groups..."_s};
        return {u"Finding a study group for you..."_s, u"Gathering Believers together..."_s,
                u"Preparing your study circle..."_s, u"Connecting you with others..."_s};
    }
    if (groupMode) {
        if (isLocalMode)
            return {u"Finding a group near you..."_s, u"Gathering Believers in your area..."_s,
                    u"Building your conversation circle..."_s, u"Almost there..."_s};
        return {u"Finding a group for you..."_s, u"Gathering Believers together..."_s,
                u"Building your conversation circle..."_s, u"Almost there..."_s};
    }
    if (isLocalMode)
        return {u"Finding a Believer near you..."_s, u"Connecting you locally..."_s, u"Searching your community..."_s,
                u"Almost there..."_s};
    return {u"Finding someone to connect with..."_s, u"Searching the community..."_s,
            u"Preparing your conversation..."_s, u"Almost there..."_s};
}

} // namespace tovana::WaitingText

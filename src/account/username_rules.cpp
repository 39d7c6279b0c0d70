/*
 * Stateless helpers for usernames: filtering typed text, working out the change lock, and
 * converting times. The caller passes in the current time, so the results don't depend on a clock
 * read here. Both lock functions use wholeDaysSince, so they agree on the day the lock ends.
 */
#include "username_rules.h"

using namespace Qt::StringLiterals;

namespace tovana::username {

QString filterInput(const QString &text)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), kMaxLength));
    for (const QChar c : text) {
        const auto u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
                             || u == '_';
        if (!allowed)
            continue;
        out.append(c);
        // Counts kept characters only, so dropped ones don't use up the limit: "a b!c" gives
        // "abc".
        if (out.size() == kMaxLength)
            break;
    }
    return out;
}

qint64 wholeDaysSince(const QDateTime &then, const QDateTime &now)
{
    constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
    // Integer division truncates toward zero, as the rule asks.
    return (now.toMSecsSinceEpoch() - then.toMSecsSinceEpoch()) / kDayMs;
}

bool isEditable(const QString &handle, const std::optional<QDateTime> &lastChange, const QDateTime &now)
{
    if (handle.isEmpty() || !lastChange)
        return true;
    return wholeDaysSince(*lastChange, now) >= kLockDays;
}

qint64 daysUntilEditable(const std::optional<QDateTime> &lastChange, const QDateTime &now)
{
    if (!lastChange)
        return 0;
    // 13 days 23 hours counts as 13, leaving 1; a change dated three days ahead counts as -3,
    // leaving 17.
    return std::max<qint64>(0, kLockDays - wholeDaysSince(*lastChange, now));
}

QString lockText(qint64 days)
{
    return u"Username can be changed in %1 day%2"_s.arg(days).arg(days == 1 ? QString() : u"s"_s);
}

QString storedTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> parseTime(const QString &text)
{
    const auto trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    auto parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid()) {
        // A space between date and time, as some backends write it.
        auto withT = trimmed;
        // Index 10 follows "yyyy-MM-dd", so "2025-03-01 09:30:00" gets its T there.
        if (withT.size() > 10 && withT.at(10) == u' ')
            withT[10] = u'T';
        parsed = QDateTime::fromString(withT, Qt::ISODateWithMs);
    }
    if (!parsed.isValid())
        return std::nullopt;
    // Qt reads text without a zone as local time, so this conversion can shift the hour.
    return parsed.toUTC();
}

} // namespace tovana::username

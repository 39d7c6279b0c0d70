/*
 * Finds the device's time-zone name and formats UTC offsets as text. A name from the platform goes
 * into one process-wide cache that both lookups share: the asynchronous one refreshes it, the
 * synchronous one only reads it. When no name is to be had, both derive a zone from the current
 * offset.
 */
#include "timezone_helper.h"

#include "platform/clock.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimeZone>

#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcTimezone, "tovana.foundation.timezone")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
constexpr qint64 kCacheLifetimeMs = 60 * 60 * 1000;

struct ZoneCache
{
    std::optional<QString> name;
    std::optional<qint64> cachedAtMs;
    std::function<QString()> source;
};

// Built on first use and kept for the life of the process; the test hooks change this same object.
ZoneCache &zoneCache()
{
    static ZoneCache cache;
    return cache;
}

QString platformZoneName()
{
    if (zoneCache().source)
        return zoneCache().source();
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

QString twoDigits(int value)
{
    return u"%1"_s.arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

QCoro::Task<QString> TimezoneHelper::getDeviceTimezone()
{
    auto &c = zoneCache();
    const qint64 now = Clock::instance().nowMs();
    // The age must be strictly under the limit, so a name exactly one hour old is asked for again.
    if (c.name && c.cachedAtMs && now - *c.cachedAtMs < kCacheLifetimeMs) {
        QString cached = *c.name; // a copy, so the cache keeps its own
        co_return cached;
    }

    try {
        const auto name = platformZoneName();
        // An empty name is treated like a raised error, so both failures end in the one fallback
        // path.
        if (name.isEmpty())
            throw std::runtime_error("the platform gave no time-zone name");
        // Name and time are set together, and only after success. A failure leaves the older name
        // in place for getCachedOrFallbackTimezone().
        c.name = name;
        c.cachedAtMs = now;
        qCDebug(lcTimezone).noquote() << u"📍 [TimezoneHelper] Device timezone: "_s + name;
        co_return name;
    } catch (const std::exception &e) {
        // Not put in the cache, so the next call asks the platform again.
        const auto fallback = timezoneFromOffset(currentOffsetSeconds());
        qCDebug(lcTimezone).noquote() << u"❌ [TimezoneHelper] Error getting timezone: "_s + QString::fromUtf8(e.what());
        qCDebug(lcTimezone).noquote() << u"📍 [TimezoneHelper] Using fallback timezone: "_s + fallback;
        co_return fallback;
    }
}

QString TimezoneHelper::getCachedOrFallbackTimezone()
{
    const auto &c = zoneCache();
    if (c.name && !c.name->isEmpty())
        return *c.name;
    return timezoneFromOffset(currentOffsetSeconds());
}

QString TimezoneHelper::timezoneFromOffset(int offsetSeconds)
{
    // Division drops the fraction towards zero: -34200 (nine and a half hours west) gives -9 and
    // so Anchorage. Offsets not listed, including those east of UTC, take the default.
    switch (offsetSeconds / 3600) {
    case -10:
        return u"Pacific/Honolulu"_s;
    case -9:
        return u"America/Anchorage"_s;
    case -8:
        return u"America/Los_Angeles"_s;
    case -7:
        return u"America/Denver"_s;
    case -6:
        return u"America/Chicago"_s;
    default:
        return u"America/New_York"_s;
    }
}

int TimezoneHelper::currentOffsetSeconds()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::LocalTime).offsetFromUtc();
}

QString TimezoneHelper::offsetAsDuration(int offsetSeconds)
{
    // The sign is written separately because whole hours can be zero: -1800 gives
    // "-0:30:00.000000", where dividing the signed value would lose the minus.
    const int magnitude = std::abs(offsetSeconds);
    return (offsetSeconds < 0 ? u"-"_s : QString()) + QString::number(magnitude / 3600) + u':'
           + twoDigits(magnitude % 3600 / 60) + u':' + twoDigits(magnitude % 60) + u".000000"_s;
}

QString TimezoneHelper::offsetMinutes(int offsetSeconds)
{
    return QString::number(offsetSeconds / 60);
}

QString TimezoneHelper::offsetFormatted(int offsetSeconds)
{
    // Working on the magnitude keeps the minutes positive, so -12600 becomes "-03:30".
    const int magnitude = std::abs(offsetSeconds);
    return (offsetSeconds < 0 ? u"-"_s : u"+"_s) + twoDigits(magnitude / 3600) + u':'
           + twoDigits(magnitude % 3600 / 60);
}

void TimezoneHelper::setZoneNameSourceForTesting(std::function<QString()> source)
{
    zoneCache().source = std::move(source);
}

// The test source for the name stays set; only the remembered name and its time go.
void TimezoneHelper::resetCacheForTesting()
{
    zoneCache().name.reset();
    zoneCache().cachedAtMs.reset();
}

} // namespace tovana

#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>

namespace tovana {

// The device's IANA time-zone name for the request headers, asked of the
// platform at most once an hour, with a rough fallback from the UTC offset
// when the platform cannot say.
class TimezoneHelper
{
public:
    // The cached name while it is under an hour old, else the platform's
    // (cached anew); the offset fallback (not cached) when the platform fails.
    static QCoro::Task<QString> getDeviceTimezone();
    // The cached name whatever its age, else the offset fallback.
    [[nodiscard]] static QString getCachedOrFallbackTimezone();
    // A zone for a UTC offset, by its whole hours.
    [[nodiscard]] static QString timezoneFromOffset(int offsetSeconds);

    // The local UTC offset now, in seconds, east positive.
    [[nodiscard]] static int currentOffsetSeconds();
    // 5:30:00.000000, -8:00:00.000000
    [[nodiscard]] static QString offsetAsDuration(int offsetSeconds);
    // 330, -480, 0
    [[nodiscard]] static QString offsetMinutes(int offsetSeconds);
    // +05:30, -08:00, +00:00
    [[nodiscard]] static QString offsetFormatted(int offsetSeconds);

    // Tests: where the zone name comes from (it raises or returns empty to
    // fail; nullptr restores the platform) and a fresh cache.
    static void setZoneNameSourceForTesting(std::function<QString()> source);
    static void resetCacheForTesting();
};

} // namespace tovana

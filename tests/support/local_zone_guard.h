// Runs a test in a local time zone of its choice and gives the process its
// own zone back afterwards.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tovana::test {

class LocalZoneGuard
{
public:
    LocalZoneGuard()
        : _previous(qgetenv("TZ"))
        , _hadPrevious(qEnvironmentVariableIsSet("TZ"))
    {
    }
    explicit LocalZoneGuard(const QByteArray &zone)
        : LocalZoneGuard()
    {
        set(zone);
    }
    ~LocalZoneGuard()
    {
        if (_hadPrevious)
            qputenv("TZ", _previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZoneGuard(const LocalZoneGuard &) = delete;
    LocalZoneGuard &operator=(const LocalZoneGuard &) = delete;

    // Moves the local time to this zone (a name such as "Asia/Tokyo", or a
    // POSIX rule).
    static void set(const QByteArray &zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray _previous;
    bool _hadPrevious;
};

} // namespace tovana::test

#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace tovana {

class Clock;

// Downloads an exported clip to a file: one plain GET (no token: the address
// is its own credential), same-origin redirects only. The file counts only
// with a 2xx answer of a video type within the size cap and the time limit;
// otherwise nothing is left at the path.
class ClipExport
{
public:
    static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;
    static constexpr qint64 kTimeLimitMs = 60'000;

    struct Result
    {
        bool ok = false;
        QString error; // for the log, never shown as is
    };

    static QCoro::Task<Result> download(QUrl url, QString path, Clock &clock, qint64 maxBytes = kMaxBytes);
};

} // namespace tovana

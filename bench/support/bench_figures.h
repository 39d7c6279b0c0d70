#pragma once

// The figures the benches print: resident memory, percentiles and frame
// summaries, the same way in each.
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tovana::bench {

// The process's resident memory in MB (0 where /proc is missing).
inline double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const auto &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return 0;
}

// The resident memory in MB split in two: the process's own (heap, stacks,
// the script engine's) and what is mapped from files (the libraries' code
// and the fonts as far as they were read; the system can drop those pages
// and read them again). Zero where /proc is missing.
struct ResidentParts
{
    double ownMb = 0;
    double fileMb = 0;
};
inline ResidentParts residentParts()
{
    ResidentParts parts;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return parts;
    const auto mb = [](const QByteArray &line, qsizetype from) {
        return line.mid(from).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    };
    for (const auto &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            parts.ownMb = mb(line, 8);
        else if (line.startsWith("RssFile:"))
            parts.fileMb = mb(line, 8);
    }
    return parts;
}

// The calling thread's CPU time in ms: what it worked, whatever else the
// machine ran meanwhile (0 where the platform has no such clock).
inline double threadCpuTimeMs()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
#endif
    return 0;
}

// The value at fraction p (0..1) of the sorted values, nearest rank.
inline double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = qsizetype(std::ceil(p * double(values.size()))) - 1;
    return values.at(std::clamp<qsizetype>(at, 0, values.size() - 1));
}

inline QString ms(double value)
{
    return QString::number(value, 'f', 2);
}

// "N frames, worst W ms, p99 P ms, over 16 ms: K".
inline QString frameSummary(const QList<double> &frames)
{
    const double worst = frames.isEmpty() ? 0 : *std::max_element(frames.cbegin(), frames.cend());
    const auto over16 = std::count_if(frames.cbegin(), frames.cend(), [](double f) { return f > 16.0; });
    return QStringLiteral("%1 frames, worst %2 ms, p99 %3 ms, over 16 ms: %4")
        .arg(frames.size())
        .arg(ms(worst), ms(percentile(frames, 0.99)))
        .arg(over16);
}

} // namespace tovana::bench

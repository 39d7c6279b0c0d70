/*
 * Does the arithmetic behind voice notes and pictures: levels, waveforms, playback positions,
 * labels, box heights and address checks. reduceWaveform brings any number of samples to 30
 * values, bubbleBars picks as many of a waveform's values as a width holds, and barHeight scales
 * one value to a height. The DmMedia methods convert QML's doubles and variant lists and leave the
 * decisions to DmMediaRules. No call depends on an earlier one.
 */
#include "dm_media_rules.h"

#include "foundation/profile_image_service.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

double DmMediaRules::normalisedLevel(double decibels)
{
    // Digital silence is minus infinity in decibels, and a NaN would pass through the clamp, so
    // both give 0. A level of -30 dB gives 0.5.
    if (!std::isfinite(decibels))
        return 0;
    return std::clamp((decibels + 60.0) / 60.0, 0.0, 1.0);
}

QList<double> DmMediaRules::reduceWaveform(const QList<double> &samples)
{
    const qsizetype n = samples.size();
    if (n <= kWaveformBars) {
        QList<double> bars = samples;
        while (bars.size() < kWaveformBars)
            bars.append(kSilentBar);
        return bars;
    }
    QList<double> bars;
    bars.reserve(kWaveformBars);
    for (qsizetype i = 0; i < kWaveformBars; ++i) {
        // Whole-number bounds: no bucket is empty and none is skipped.
        const qsizetype start = i * n / kWaveformBars;
        // With 45 samples the first buckets are 0 to 1, 1 to 3 and 3 to 4, the end excluded. n is
        // above 30 here, so end - start is at least 1 and can divide the sum.
        const qsizetype end = (i + 1) * n / kWaveformBars;
        double sum = 0;
        for (qsizetype k = start; k < end; ++k)
            sum += samples.at(k);
        bars.append(std::clamp(sum / double(end - start), kQuietestBucket, 1.0));
    }
    return bars;
}

QList<double> DmMediaRules::bubbleBars(const QList<double> &waveform, double width)
{
    const QList<double> samples = waveform.isEmpty() ? QList<double>(kWaveformBars, kSilentBar) : waveform;
    const qsizetype n = samples.size();
    // A width of 100 fits 25 bars; a width that is not finite takes every sample.
    const qsizetype fitting = std::isfinite(width) ? qsizetype(std::floor(std::max(0.0, width) / kBarSlot)) : n;
    const qsizetype count = std::clamp<qsizetype>(fitting, 1, n);
    if (count >= n)
        return samples;
    QList<double> bars;
    bars.reserve(count);
    // Picks samples instead of averaging them: 30 samples for 25 bars give 0 to 4, then 6, passing
    // over 5.
    for (qsizetype i = 0; i < count; ++i)
        bars.append(samples.at(std::min(n - 1, n * i / count)));
    return bars;
}

double DmMediaRules::barHeight(double value)
{
    return std::clamp(value * kBarMaxHeight, kBarMinHeight, kBarMaxHeight);
}

double DmMediaRules::progress(qint64 positionMs, qint64 totalMs)
{
    if (totalMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(totalMs), 0.0, 1.0);
}

std::optional<qint64> DmMediaRules::seekPosition(double x, double width, qint64 totalMs)
{
    // Written as !(width > 0) so that a NaN width is refused too.
    if (totalMs <= 0 || !(width > 0) || !std::isfinite(x))
        return std::nullopt;
    const double fraction = std::clamp(x / width, 0.0, 1.0);
    return qint64(std::llround(fraction * double(totalMs)));
}

QString DmMediaRules::durationText(qint64 seconds)
{
    const qint64 whole = std::max<qint64>(0, seconds);
    return u"%1:%2"_s.arg(whole / 60).arg(whole % 60, 2, 10, QChar(u'0'));
}

int DmMediaRules::imageBubbleHeight(std::optional<qint64> width, std::optional<qint64> height)
{
    double aspect = 1;
    // 1600 by 1200 gives a height of 180; 1000 by 4000 would give 960 and is held to 360.
    if (width && height && *width >= 1 && *height >= 1)
        aspect = double(*width) / double(*height);
    return int(std::clamp(double(kImageBubbleWidth) / aspect, double(kImageMinHeight), double(kImageMaxHeight)));
}

QList<double> DmMediaRules::miniWaveform(double amplitude)
{
    const double level = std::isfinite(amplitude) ? amplitude : 0;
    const double base = std::clamp(level * 20.0, 3.0, 20.0);
    QList<double> bars;
    for (int i = 0; i < 15; ++i) {
        // At level 1 the bars run 16, 20, 12, 16, 12, 20 and repeat; at level 0 the lower bound
        // flattens them all to 3.
        const double factor = i % 3 == 0 ? 0.8 : i % 2 == 1 ? 1.0 : 0.6;
        bars.append(std::clamp(base * factor, 3.0, 20.0));
    }
    return bars;
}

QString DmMediaRules::imageContentType(const QString &path)
{
    const auto lower = path.toLower();
    if (lower.endsWith(u".png"_s))
        return u"image/png"_s;
    if (lower.endsWith(u".gif"_s))
        return u"image/gif"_s;
    if (lower.endsWith(u".webp"_s))
        return u"image/webp"_s;
    return u"image/jpeg"_s;
}

bool DmMediaRules::isMediaAddress(const QUrl &url)
{
    return url.userInfo().isEmpty() && ProfileImageService::isAcceptableUploadAddress(url);
}

QVariantList DmMedia::bars(const QVariantList &waveform, double width) const
{
    QList<double> values;
    values.reserve(waveform.size());
    for (const auto &value : waveform)
        values.append(value.toDouble());
    QVariantList out;
    for (double value : DmMediaRules::bubbleBars(values, width))
        out.append(value);
    return out;
}

double DmMedia::progress(double positionMs, double totalMs) const
{
    return DmMediaRules::progress(qint64(positionMs), qint64(totalMs));
}

double DmMedia::seekPosition(double x, double width, double totalMs) const
{
    // -1 cannot be mistaken for a position, since those are never below 0.
    return double(DmMediaRules::seekPosition(x, width, qint64(totalMs)).value_or(-1));
}

QString DmMedia::durationText(double seconds) const
{
    // Rounds down, so 59.9 seconds still reads "0:59".
    return DmMediaRules::durationText(qint64(std::floor(seconds)));
}

QVariantList DmMedia::miniWaveform(double amplitude) const
{
    QVariantList out;
    for (double value : DmMediaRules::miniWaveform(amplitude))
        out.append(value);
    return out;
}

} // namespace tovana

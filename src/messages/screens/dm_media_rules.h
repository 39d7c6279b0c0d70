#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovana {

// The pure decisions of voice notes and pictures: the waveform sent with a
// note and the bars a bubble draws from it, the sizes and labels of the
// bubbles and the recording bar, a picked file's content type and which
// media addresses may be fetched at all.
namespace DmMediaRules {

inline constexpr int kWaveformBars = 30;
inline constexpr double kSilentBar = 0.15;
inline constexpr double kQuietestBucket = 0.05;
inline constexpr double kBarSlot = 4;
inline constexpr double kBarMaxHeight = 24;
inline constexpr double kBarMinHeight = 3;
inline constexpr int kImageBubbleWidth = 240;
inline constexpr int kImageMinHeight = 80;
inline constexpr int kImageMaxHeight = 360;
inline constexpr qint64 kReplayWindowMs = 100;

// A level in decibels below full scale as 0 (-60 dB and quieter) to 1.
[[nodiscard]] double normalisedLevel(double decibels);
// The recording's level samples as exactly 30 values: short recordings
// padded with 0.15, longer ones as means of 30 buckets whose bounds are
// whole sample numbers (i·n/30 to (i+1)·n/30), every sample in one bucket,
// each mean at least 0.05.
[[nodiscard]] QList<double> reduceWaveform(const QList<double> &samples);
// The values a bubble draws in `width`: one bar per 4 of width, sampled
// from the waveform (30 values of 0.15 when it is empty), at least one.
[[nodiscard]] QList<double> bubbleBars(const QList<double> &waveform, double width);
[[nodiscard]] double barHeight(double value);
// Played share of a note, 0 to 1 (0 without a length).
[[nodiscard]] double progress(qint64 positionMs, qint64 totalMs);
// The position a tap at x in a waveform `width` wide asks for; none when
// the note's length is unknown.
[[nodiscard]] std::optional<qint64> seekPosition(double x, double width, qint64 totalMs);
// "1:05" for 65 seconds.
[[nodiscard]] QString durationText(qint64 seconds);
// A picture's box height at 240 wide (a square without usable sizes).
[[nodiscard]] int imageBubbleHeight(std::optional<qint64> width, std::optional<qint64> height);
// The recording bar's 15 level bars for the latest level.
[[nodiscard]] QList<double> miniWaveform(double amplitude);
// By the file's extension: png, gif, webp, else jpeg.
[[nodiscard]] QString imageContentType(const QString &path);
// A picture or voice note from a message is fetched only over https, or
// from the stand-in's loopback host in a developer build.
[[nodiscard]] bool isMediaAddress(const QUrl &url);

} // namespace DmMediaRules

// The rules for the bubbles' views.
class DmMedia : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QVariantList bars(const QVariantList &waveform, double width) const;
    Q_INVOKABLE double barHeight(double value) const { return DmMediaRules::barHeight(value); }
    Q_INVOKABLE double progress(double positionMs, double totalMs) const;
    // -1 when the tap asks for nothing.
    Q_INVOKABLE double seekPosition(double x, double width, double totalMs) const;
    Q_INVOKABLE QString durationText(double seconds) const;
    Q_INVOKABLE QVariantList miniWaveform(double amplitude) const;
};

} // namespace tovana

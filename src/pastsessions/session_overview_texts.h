#pragma once

#include "foundation/api_requests.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tovana {

// The texts and derived values of a past session's overview: durations,
// dates, the smoothed mood series and what counts as a placeholder summary.
class SessionOverviewTexts
{
public:
    // "59 Seconds", "1 Minute", "1 Hour 30 Minutes", "2 Hours".
    [[nodiscard]] static QString formatDuration(qint64 seconds);
    // Whole minutes, never below 0.
    [[nodiscard]] static qint64 secondsToMinutes(qint64 seconds);

    // The start as milliseconds: values below 10,000,000,000 are seconds.
    [[nodiscard]] static qint64 startMilliseconds(double startSeconds);
    // "5th March 2025", "21st ...", "Date unavailable" for 0 or less.
    [[nodiscard]] static QString formattedDate(double startSeconds,
                                               const QTimeZone &zone = QTimeZone::systemTimeZone());
    // "09:05 PM"; empty for 0 or less.
    [[nodiscard]] static QString formattedTime(double startSeconds,
                                               const QTimeZone &zone = QTimeZone::systemTimeZone());
    // "Mar 5, 09:05 PM".
    [[nodiscard]] static QString lastGeneratedText(const QDateTime &time);

    // A centred three-value moving average whose ends repeat the end value;
    // the single point (0, 0) without values.
    [[nodiscard]] static QList<QPointF> moodPoints(const QList<double> &values);

    // The seconds between two ISO times, when both read and end is after start.
    [[nodiscard]] static std::optional<qint64> durationBetween(const std::optional<QString> &start,
                                                               const std::optional<QString> &end);
    // The seconds between the first and last message time (milliseconds
    // above 1,000,000,000,000 are read as such).
    [[nodiscard]] static std::optional<qint64> durationOfMessageTimes(const QList<double> &timestamps);

    // The backend's stand-in texts, which ask for a regeneration.
    [[nodiscard]] static bool summaryIsPlaceholder(const SessionOverViewModel *overview);
    [[nodiscard]] static bool takeawaysArePlaceholder(const SessionOverViewModel *overview);
    // Whether a regeneration has brought real content.
    [[nodiscard]] static bool hasRealSummaryOrTakeaways(const SessionOverViewModel *overview);
    // Whether the cards show their generating state instead of content.
    [[nodiscard]] static bool summaryShowsGenerating(const SessionOverViewModel *overview);
    [[nodiscard]] static bool takeawaysShowGenerating(const SessionOverViewModel *overview);

    // Content past these is clipped behind "Show more".
    [[nodiscard]] static bool isLong(const QString &text, int maxCharacters);
    static constexpr int kLongSummaryCharacters = 500;
    static constexpr int kLongTakeawaysCharacters = 400;
};

} // namespace tovana

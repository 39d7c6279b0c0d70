#pragma once

#include "matchmaking_status.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tovana::WaitingText {

// The words of the waiting screen, decided from values so that each rule is
// one table in the tests.

// 45 -> "45s", 125 -> "2m 5s".
[[nodiscard]] QString formatElapsedTime(qint64 seconds);
// "30s", "1 min", "3 min": rounded to fives under a minute.
[[nodiscard]] QString humanizeWaitSeconds(qint64 seconds);
// The estimated-wait chip; empty when no chip is shown.
[[nodiscard]] std::optional<QString> formatEstimatedWait(qint64 elapsedSeconds,
                                                         const std::optional<WaitEstimateInfo> &estimate,
                                                         bool hasWaitData, qint64 estimatedWaitSeconds);
// "Alpha Beta" -> "Alpha B.".
[[nodiscard]] QString formatDisplayName(const QString &name);
// The part of a name before its first blank.
[[nodiscard]] QString firstWord(const QString &name);
// "2 of 4 accepted (need 3)".
[[nodiscard]] QString partyProgress(int accepted, int total);
// The four tips of the searching view.
[[nodiscard]] QStringList searchingTips(const QString &firstInterest, bool groupMode, bool isLocalMode);

} // namespace tovana::WaitingText

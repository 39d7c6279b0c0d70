#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tovana::username {

constexpr int kMinLength = 4;
constexpr int kMaxLength = 30;
// Days a username stays locked after it was changed.
constexpr int kLockDays = 14;

// The typed or pasted text with every character other than a-z, A-Z, 0-9,
// "." and "_" dropped, cut to 30 characters.
[[nodiscard]] QString filterInput(const QString &text);

// Whole days from `then` to `now`, truncated toward zero (negative for a
// date in the future).
[[nodiscard]] qint64 wholeDaysSince(const QDateTime &then, const QDateTime &now);

// Whether the username may be changed now: there is none yet, no change date
// is known, or the last change is at least 14 whole days old.
[[nodiscard]] bool isEditable(const QString &handle, const std::optional<QDateTime> &lastChange, const QDateTime &now);
// Days left until it may be changed; 0 when there is no change date.
[[nodiscard]] qint64 daysUntilEditable(const std::optional<QDateTime> &lastChange, const QDateTime &now);

// "Username can be changed in n day(s)".
[[nodiscard]] QString lockText(qint64 days);

// A time as the settings keep it: UTC, ISO-8601 with milliseconds
// ("2025-03-01T09:30:00.000Z").
[[nodiscard]] QString storedTime(const QDateTime &time);
// A stored or backend time, read leniently: with or without fractions or
// zone; nothing when empty or unreadable.
[[nodiscard]] std::optional<QDateTime> parseTime(const QString &text);

} // namespace tovana::username

#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tovana {

struct ClipItem;

// The clips feed's and the clip player's decisions that are pure functions
// of values: counts as people read them, watch-time rates, which addresses
// may be played, the names of exported files and how pages move when clips
// go.
namespace ClipFeedRules {

// Reports of a view shorter than this say nothing about the clip.
inline constexpr qint64 kMinimumViewMs = 500;
// The player screen loops, so its rate passes 1; it is capped here.
inline constexpr double kPlayerCompletionCap = 10.0;
// How far from the current page a player is kept.
inline constexpr int kPlayerReach = 2;
// A further page is asked for once the current page is among the last ones.
inline constexpr int kPagesBeforeEnd = 3;

// 999 → "999", 1000 → "1.0K", 12345 → "12.3K", 1500000 → "1.5M".
[[nodiscard]] QString formatCount(qint64 count);

// watchMs against the clip's length (durationS truncated to whole
// milliseconds), clamped to 0 … cap; 0 for a clip without length.
[[nodiscard]] double completionRate(qint64 watchMs, double durationS, double cap);

// Video and thumbnail addresses: https only, or plain http to a loopback
// host in a developer build (the stand-in).
[[nodiscard]] bool isAcceptedMediaAddress(const QUrl &url, bool developerBuild);
[[nodiscard]] std::optional<QUrl> mediaAddress(const std::optional<QString> &text, bool developerBuild);

// The name of an exported clip: "tovana_clip_" and the clip id's letters,
// digits, "-" and "_" (nothing else of it reaches a file path), ".mp4".
[[nodiscard]] QString exportFileName(const QString &clipId);
// Whether a download answer's type is a video.
[[nodiscard]] bool isVideoContentType(const QString &contentType);
// The text that goes with a shared clip.
[[nodiscard]] QString shareText(const QString &caption);

// "@creator & @partner", with "User" for a missing name.
[[nodiscard]] QString creatorLine(const ClipItem &clip);
// The menu's line under "Hide This Creator".
[[nodiscard]] QString hideCreatorSubtitle(const ClipItem &clip);

// Where page k of the list moves when the pages `removed` go: the new index,
// or nothing when k itself went or falls outside the new length.
[[nodiscard]] std::optional<int> movedIndex(int k, const QList<int> &removed, int newLength);

} // namespace ClipFeedRules

} // namespace tovana

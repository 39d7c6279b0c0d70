#pragma once

#include <QString>

#include <optional>

namespace tovana {

// An id that comes from the backend or from someone else's record, made into
// one path segment. An id that could step out of its segment ("/", "?", "#",
// ".", "..") is refused instead of being sent, so a crafted id never reaches
// another endpoint.
class PathSegment
{
public:
    [[nodiscard]] static bool isSafe(const QString &id);
    // The id percent-encoded, or nothing when it is empty or unsafe.
    [[nodiscard]] static std::optional<QString> encode(const QString &id);
};

} // namespace tovana

/*
 * Refuses an id that could alter a URL's path and percent-encodes the rest.
 */
#include "path_segment.h"

#include "api_base_service.h"

using namespace Qt::StringLiterals;

namespace tovana {

// Two dots in a row are refused anywhere, so "a..b" fails while "a.b" passes.
bool PathSegment::isSafe(const QString &id)
{
    // "." and ".." are path steps, not names: "clips/./like" is "clips/like".
    if (id.isEmpty() || id == u"."_s || id.contains(u".."_s))
        return false;
    for (const QChar c : id) {
        if (c == u'/' || c == u'?' || c == u'#' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

std::optional<QString> PathSegment::encode(const QString &id)
{
    if (!isSafe(id))
        return std::nullopt;
    return ApiBaseService::encodePathSegment(id);
}

} // namespace tovana

/*
 * Formats a segment as one line of text.
 */
#include "transcription_segment.h"

using namespace Qt::StringLiterals;

namespace tovana {

QString TranscriptionSegment::toString() const
{
    // Both texts go through one arg() call, so a "%5" inside the native text is not replaced.
    return u"TranscriptionSegment(index: %1, start: %2s, end: %3s, native: \"%4\", refined: \"%5\")"_s.arg(index)
        .arg(startTime, 0, 'f', 2)
        .arg(endTime, 0, 'f', 2)
        .arg(nativeText, refinedText.value_or(u"pending"_s));
}

} // namespace tovana

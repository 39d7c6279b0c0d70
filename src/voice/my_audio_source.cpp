#include "my_audio_source.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

StreamAudioResponse MyAudioSource::request(std::optional<qint64> start, std::optional<qint64> end) const
{
    const qint64 total = _bytes.size();
    // A range outside the bytes is cut to them rather than read past the end.
    const qint64 from = std::clamp<qint64>(start.value_or(0), 0, total);
    const qint64 to = std::clamp<qint64>(end.value_or(total), from, total);
    StreamAudioResponse response;
    response.rangeRequestSupported = true;
    response.sourceLength = total;
    response.contentLength = to - from;
    response.offset = from;
    response.contentType = u"audio/mpeg"_s;
    response.bytes = _bytes.mid(from, to - from);
    return response;
}

} // namespace tovana

#include "tts_playback_state.h"

#include "foundation/ordered_json.h"

using namespace Qt::StringLiterals;

namespace tovana {

QByteArray TTSPlaybackState::toJson() const
{
    QByteArray list = "[";
    for (qsizetype i = 0; i < alignments.size(); ++i) {
        if (i > 0)
            list += ',';
        const auto &a = alignments[i];
        list += orderedJsonObject(
            {{u"char"_s, a.character}, {u"startTimeMs"_s, a.startTimeMs}, {u"durationMs"_s, a.durationMs}});
    }
    list += ']';

    // The head is built ordered and the alignment list spliced in before
    // the time stamp, so every key keeps its place.
    QByteArray head = orderedJsonObject({{u"text"_s, text},
                                         {u"positionMs"_s, positionMs},
                                         {u"audioBytes"_s, QString::fromLatin1(audioBytes.toBase64())}});
    head.chop(1);
    const QByteArray tail = orderedJsonObject(
        {{u"timestamp"_s, timestamp.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s)}});
    return head + ",\"alignments\":" + list + ',' + tail.mid(1);
}

} // namespace tovana

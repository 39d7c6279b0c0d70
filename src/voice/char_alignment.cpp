#include "char_alignment.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

QJsonObject CharAlignment::toJson() const
{
    return {{u"char"_s, character}, {u"startTimeMs"_s, startTimeMs}, {u"durationMs"_s, durationMs}};
}

CharAlignment CharAlignment::fromJson(const QJsonObject &json)
{
    return {json.value(u"char"_s).toString(), json.value(u"startTimeMs"_s).toInt(),
            json.value(u"durationMs"_s).toInt()};
}

QList<WordAlignment> WordAlignment::fromSpans(const QList<CharAlignment> &alignments, const QList<TextSpan> &spans)
{
    QList<WordAlignment> words;
    if (alignments.isEmpty())
        return words;
    const qsizetype last = alignments.size() - 1;
    const auto at = [&](qsizetype pos) { return alignments[std::clamp<qsizetype>(pos, 0, last)]; };
    for (const auto &span : spans) {
        if (span.end > span.start)
            words.append({at(span.start), at(span.end - 1)});
    }
    return words;
}

} // namespace tovana

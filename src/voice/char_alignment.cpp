/*
 * Converts per-character speech timings to and from JSON and pairs them into words, each kept as
 * its first and last character's alignment.
 */
#include "char_alignment.h"

#include "platform/checked_integer.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

QJsonObject CharAlignment::toJson() const
{
    return {{u"char"_s, character}, {u"startTimeMs"_s, startTimeMs}, {u"durationMs"_s, durationMs}};
}

namespace {
// A time from the speech service in whole milliseconds; 0 when it is missing,
// no whole number or out of range.
int alignmentMs(const QJsonValue &value)
{
    // 120.0 passes and 120.5 gives 0; the range check comes after, before the value is narrowed to
    // int.
    if (!value.isDouble() || std::trunc(value.toDouble()) != value.toDouble())
        return 0;
    return checkedIntegerOf<int>(value.toDouble()).value_or(0);
}
} // namespace

CharAlignment CharAlignment::fromJson(const QJsonObject &json)
{
    return {json.value(u"char"_s).toString(), alignmentMs(json.value(u"startTimeMs"_s)),
            alignmentMs(json.value(u"durationMs"_s))};
}

QList<WordAlignment> WordAlignment::fromSpans(const QList<CharAlignment> &alignments, const QList<TextSpan> &spans)
{
    QList<WordAlignment> words;
    if (alignments.isEmpty())
        return words;
    const qsizetype last = alignments.size() - 1;
    // The early return keeps last at 0 or more, as clamp requires. With 5 alignments, a span from
    // 3 to 8 yields characters 3 and 4.
    const auto at = [&](qsizetype pos) { return alignments[std::clamp<qsizetype>(pos, 0, last)]; };
    for (const auto &span : spans) {
        if (span.end > span.start)
            words.append({at(span.start), at(span.end - 1)});
    }
    return words;
}

} // namespace tovana

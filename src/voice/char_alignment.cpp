#include "char_alignment.h"

#include <QRegularExpression>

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

QList<WordAlignment> WordAlignment::fromMatches(const QList<CharAlignment> &alignments, const QString &joined,
                                                const QRegularExpression &pattern)
{
    QList<WordAlignment> words;
    if (alignments.isEmpty())
        return words;
    const qsizetype last = alignments.size() - 1;
    const auto at = [&](qsizetype pos) { return alignments[std::clamp<qsizetype>(pos, 0, last)]; };
    auto it = pattern.globalMatch(joined);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedLength() == 0)
            continue;
        words.append({at(m.capturedStart()), at(m.capturedEnd() - 1)});
    }
    return words;
}

} // namespace tovana

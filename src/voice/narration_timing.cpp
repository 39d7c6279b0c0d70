/*
 * Holds one timing entry per character and turns the list into a single ChunkBoundary. Timing is
 * set from outside or made up by createDummyAlignments(), which must happen before
 * emitBoundaryForSingleChunk(), as that reports nothing while the list is empty. The boundary
 * combines the character timing, word timing derived from it, and a map from normalised to
 * original positions.
 */
#include "narration_timing.h"

#include "text_normalizer.h"
#include "tts_logging.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcTts, "tovana.voice.tts")

namespace {
bool isSpokenWordChar(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'\'';
}
bool isSpokenJoiner(char32_t c)
{
    return c == U'\'' || c == U'-';
}
} // namespace

QList<TextSpan> NarrationTiming::wordSpans(QStringView text)
{
    // Built once and reused, since the two character tests never change.
    static const WordScanner scanner(isSpokenWordChar, isSpokenJoiner);
    return scanner.spans(text);
}

void NarrationTiming::createDummyAlignments(const QString &text)
{
    if (!_alignments.isEmpty()) {
        qCDebug(lcTts).noquote() << u"⚠️ Skipping dummy alignment creation - already have %1 real alignments"_s.arg(
            _alignments.size());
        return;
    }
    QList<CharAlignment> made;
    made.reserve(text.size());
    int start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "abcd" gets durations 100, 120, 140, 100 and so starts at 0, 100, 220 and 360 ms.
        const int duration = 100 + 20 * int(i % 3);
        made.append({QString(text[i]), start, duration});
        start += duration;
    }
    _alignments = std::move(made);
}

void NarrationTiming::emitBoundaryForSingleChunk(const QString &text)
{
    if (_alignments.isEmpty())
        return;

    const qsizetype count = _alignments.size();
    QList<int> map = TextNormalizer::normalizeWithMap(text).normToOrigMap;
    // Fits the map to one entry per alignment. With three alignments, a map of five keeps its
    // first three entries; with five alignments, [0, 1, 2] becomes [0, 1, 2, 2, 2]. An empty map
    // stays empty, as it has no last index to repeat.
    if (map.size() > count) {
        const qsizetype old = map.size();
        map.resize(count);
        qCDebug(lcTts).noquote()
            << u"⚠️ Single chunk normToOrigMap longer than alignments; trimmed from %1 to %2"_s.arg(old).arg(
                   map.size());
    } else if (!map.isEmpty() && map.size() < count) {
        const qsizetype old = map.size();
        const int lastIndex = map.last();
        while (map.size() < count)
            map.append(lastIndex);
        qCDebug(lcTts).noquote()
            << u"⚠️ Single chunk normToOrigMap shorter than alignments: %1 vs %2 - extended using last index"_s
                   .arg(old)
                   .arg(count);
    }

    // Words are found in the characters that were timed, not in the text passed in, because their
    // spans are matched against the alignments.
    QString joined;
    joined.reserve(count);
    for (const auto &alignment : std::as_const(_alignments)) {
        if (!alignment.character.isEmpty())
            joined.append(alignment.character);
    }
    QList<WordAlignment> words = WordAlignment::fromSpans(_alignments, wordSpans(joined));

    ChunkBoundary boundary;
    boundary.alignments = _alignments;
    boundary.charOffset = 0;
    boundary.normToOrigMap = map;
    if (!words.isEmpty())
        boundary.wordAlignments = std::move(words);
    if (onBoundary)
        onBoundary(boundary);

    qCDebug(lcTts).noquote() << u"📊 [SINGLE-CHUNK BOUNDARY] startOriginal=0, aligns=%1, map=%2"_s.arg(count).arg(
        map.size());
}

} // namespace tovana

/*
 * Finds word tokens from left to right: next() returns one span, and spans() and count() call it
 * again from each span's end until an empty span comes back. The two functions given to the
 * constructor decide what a word character or joiner is, while a token's edges must lie on ASCII
 * word boundaries. Positions are UTF-16 units, so a surrogate pair moves the scan by two.
 */
#include "word_scanner.h"

#include <QChar>

namespace tovana {

namespace {

bool isAsciiWord(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Surrogate halves are never ASCII, so a boundary never falls inside a pair.
bool isAsciiWordBoundary(QStringView text, qsizetype at)
{
    const bool before = at > 0 && isAsciiWord(text[at - 1].unicode());
    const bool after = at < text.size() && isAsciiWord(text[at].unicode());
    return before != after;
}

struct CodePoint
{
    char32_t value;
    qsizetype length;
};

CodePoint codePointAt(QStringView text, qsizetype at)
{
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text[at + 1]), 2};
    // An unpaired surrogate is returned as it stands with length 1, so the scan still moves on.
    return {c.unicode(), 1};
}

} // namespace

TextSpan WordScanner::next(QStringView text, qsizetype from) const
{
    const qsizetype size = text.size();
    qsizetype at = from;
    while (at < size) {
        const auto first = codePointAt(text, at);
        if (!_isWordChar(first.value) || !isAsciiWordBoundary(text, at)) {
            at += first.length;
            continue;
        }
        qsizetype runEnd = at + first.length;
        while (runEnd < size) {
            const auto c = codePointAt(text, runEnd);
            if (!_isWordChar(c.value) && !_isJoiner(c.value))
                break;
            runEnd += c.length;
        }
        qsizetype end = runEnd;
        // Drops trailing joiners: if apostrophes and dashes are joiners, the run "don't--" is 7
        // units long and is cut back to 5, giving [0, 5).
        while (end > at && !isAsciiWordBoundary(text, end))
            --end;
        if (end > at)
            return {at, end};
        // No boundary inside the run: no token can start in it either, as
        // that start would have been a boundary ending this one.
        at = runEnd;
    }
    return {size, size};
}

QList<TextSpan> WordScanner::spans(QStringView text) const
{
    QList<TextSpan> found;
    for (auto span = next(text, 0); span.end > span.start; span = next(text, span.end))
        found.append(span);
    return found;
}

qsizetype WordScanner::count(QStringView text) const
{
    qsizetype n = 0;
    for (auto span = next(text, 0); span.end > span.start; span = next(text, span.end))
        ++n;
    return n;
}

} // namespace tovana

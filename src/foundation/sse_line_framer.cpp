#include "sse_line_framer.h"

#include <algorithm>

namespace tovana {

SseLineFramer::SseLineFramer(LineBreaks breaks, qsizetype maxLineLength)
    : _breaks(breaks)
    , _maxLineLength(maxLineLength)
{
}

SseLineFramer::Lines SseLineFramer::feed(QByteArrayView bytes)
{
    // The bytes are decoded one line at a time: a break is a single ASCII
    // byte, never part of a longer character, so the lines a piece completes
    // before a byte that is no UTF-8 are given whatever way the network
    // split the body.
    Lines out;
    const bool anyBreak = _breaks == LineBreaks::Any;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && (!anyBreak || bytes[end] != '\r'))
            ++end;
        const auto segment = bytes.sliced(start, std::min(end + 1, bytes.size()) - start);
        const QString text = _decoder.decode(segment);
        if (_decoder.hasError()) {
            out.fault = Fault::InvalidUtf8;
            return out;
        }
        if (!takeText(text, out.lines)) {
            out.fault = Fault::LineTooLong;
            return out;
        }
        start += segment.size();
    }
    return out;
}

bool SseLineFramer::takeText(const QString &text, QStringList &lines)
{
    const bool anyBreak = _breaks == LineBreaks::Any;
    const qsizetype size = text.size();
    qsizetype start = 0;
    if (_skipLeadingLineFeed && size > 0) {
        if (text.front() == u'\n')
            start = 1;
        _skipLeadingLineFeed = false;
    }
    for (qsizetype i = start; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && (!anyBreak || c != u'\r'))
            continue;
        if (!appendPartial(QStringView(text).sliced(start, i - start)))
            return false;
        lines.append(std::exchange(_partialLine, QString()));
        if (c == u'\r') {
            if (i + 1 < size) {
                if (text[i + 1] == u'\n')
                    ++i;
            } else {
                _skipLeadingLineFeed = true;
            }
        }
        start = i + 1;
    }
    return start >= size || appendPartial(QStringView(text).sliced(start));
}

std::optional<QString> SseLineFramer::finish()
{
    if (_partialLine.isEmpty())
        return std::nullopt;
    return std::exchange(_partialLine, QString());
}

bool SseLineFramer::appendPartial(QStringView piece)
{
    if (_partialLine.size() + piece.size() > _maxLineLength) {
        _partialLine.clear();
        return false;
    }
    _partialLine.append(piece);
    return true;
}

} // namespace tovana

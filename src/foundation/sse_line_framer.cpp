#include "sse_line_framer.h"

namespace tovana {

SseLineFramer::SseLineFramer(LineBreaks breaks, qsizetype maxLineLength)
    : _breaks(breaks)
    , _maxLineLength(maxLineLength)
{
}

SseLineFramer::Lines SseLineFramer::feed(QByteArrayView bytes)
{
    Lines out;
    const QString text = _decoder.decode(bytes);
    if (_decoder.hasError()) {
        out.fault = Fault::InvalidUtf8;
        return out;
    }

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
        const QStringView piece = QStringView(text).sliced(start, i - start);
        if (!appendPartial(piece)) {
            out.fault = Fault::LineTooLong;
            return out;
        }
        out.lines.append(std::exchange(_partialLine, QString()));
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
    if (start < size && !appendPartial(QStringView(text).sliced(start)))
        out.fault = Fault::LineTooLong;
    return out;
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

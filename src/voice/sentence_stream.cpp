#include "sentence_stream.h"

#include "answer_whitespace.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

using answer_text::isWs;
using answer_text::trimmed;

// A raw text position where the text can be cut with each side normalised
// on its own: a closing mark, one space, and a capital that starts the next
// sentence. Whether the two sides really normalise apart is checked too.
bool looksLikeCleanCut(QStringView text, qsizetype at)
{
    if (at < 2 || at >= text.size())
        return false;
    const char16_t mark = text[at - 2].unicode();
    const char16_t next = text[at].unicode();
    return (mark == u'.' || mark == u'!' || mark == u'?') && text[at - 1] == u' ' && next >= u'A' && next <= u'Z';
}
} // namespace

void SentenceStream::append(QStringView piece)
{
    if (piece.isEmpty())
        return;
    _text.append(piece);
    _result.reset();
}

void SentenceStream::reset()
{
    *this = SentenceStream();
}

QStringList SentenceStream::openSentences(const QString &normalized, bool lastIsList) const
{
    using Service = ChatTextRenderingService;
    static const QRegularExpression paragraphBreak(u"\n\n+"_s);
    // The prose of the settled paragraph's first line goes on from its last
    // settled sentence, which text without a further end is glued to.
    const Service::ProseSplitter resumed = [this](const QString &prose) {
        QStringList sentences;
        if (_lastSettled)
            sentences.append(*_lastSettled);
        const auto scan = Service::scanParagraphStandard(prose);
        sentences.append(scan.sentences);
        Service::addRest(sentences, prose.mid(scan.restStart));
        return sentences;
    };

    QStringList pieces;
    for (const QString &rawPiece : normalized.split(paragraphBreak)) {
        const QString piece = trimmed(rawPiece);
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    QStringList out;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        const bool continues = i == 0 && (_open == Open::InProse || _open == Open::AtListLine);
        const bool list = (continues && _open == Open::AtListLine) || (lastIsList && i == pieces.size() - 1)
                          || Service::hasListLine(piece);
        if (continues && _open == Open::InProse)
            out.append(list ? Service::splitListParagraph(piece, resumed) : resumed(piece));
        else
            out.append(list ? Service::splitListParagraph(piece) : Service::splitParagraphStandard(piece));
    }
    return out;
}

void SentenceStream::settle(QStringView open, const QString &normalized)
{
    using Service = ChatTextRenderingService;
    const auto feed = [this](const QStringList &sentences) {
        for (const QString &sentence : sentences) {
            for (const QString &piece : Service::sized(sentence))
                _settled.feed(piece);
        }
    };

    // The first line of the open part, and whether its sentences may be
    // settled one by one: a list line is one item, never split.
    const qsizetype lineEnd = normalized.indexOf(u'\n');
    const QString firstLine = lineEnd < 0 ? normalized : normalized.first(lineEnd);
    const bool prose = _open == Open::InProse
                       || ((_open == Open::AtStart || _open == Open::AtParagraph)
                           && !Service::isListLine(trimmed(firstLine)));
    const auto scan = prose ? Service::scanParagraphStandard(firstLine) : Service::StandardScan{};

    // Try the latest few places a cut may go, newest first; each check costs
    // about the open part. A cut goes after a sentence end followed by the
    // next sentence's capital, or before a line of its own: a list line or a
    // new paragraph. Both sides must normalise apart.
    int tries = 3;
    for (qsizetype at = open.size() - 1; at >= 2 && tries > 0; --at) {
        const bool sentenceShape = prose && !scan.nextStarts.isEmpty() && looksLikeCleanCut(open, at);
        const bool lineShape = open[at - 1] == u'\n' && !isWs(open[at]);
        if (!sentenceShape && !lineShape)
            continue;
        qsizetype leftEnd = at - 1;
        while (lineShape && leftEnd > 0 && isWs(open[leftEnd - 1]))
            --leftEnd;
        if (leftEnd == 0)
            continue;
        --tries;
        const QString left = Service::normalizeText(open.first(leftEnd).toString());
        const QString right = Service::normalizeText(open.sliced(at).toString());
        const qsizetype between = normalized.size() - left.size() - right.size();
        if (between <= 0 || !normalized.startsWith(left) || !normalized.endsWith(right))
            continue;
        const QStringView separator = QStringView(normalized).sliced(left.size(), between);
        if (sentenceShape && separator == u" ") {
            const auto found = std::find(scan.nextStarts.cbegin(), scan.nextStarts.cend(), left.size() + 1);
            if (found == scan.nextStarts.cend() || left.contains(u'\n'))
                continue;
            const qsizetype last = found - scan.nextStarts.cbegin();
            if (_lastSettled)
                feed({*_lastSettled});
            feed(scan.sentences.first(last));
            _lastSettled = scan.sentences[last];
            _open = Open::InProse;
        } else if (lineShape && separator == u"\n") {
            // A list line closes whatever came before it in its paragraph.
            const qsizetype rightLineEnd = right.indexOf(u'\n');
            if (!Service::isListLine(trimmed(rightLineEnd < 0 ? right : right.first(rightLineEnd))))
                continue;
            feed(openSentences(left, true));
            _lastSettled.reset();
            _open = Open::AtListLine;
        } else if (lineShape && separator == u"\n\n") {
            feed(openSentences(left, false));
            _lastSettled.reset();
            _open = Open::AtParagraph;
        } else {
            continue;
        }
        _openAt += at;
        return;
    }
}

QStringList SentenceStream::sentences()
{
    if (_result)
        return *_result;
    if (trimmed(_text).isEmpty()) {
        _result = QStringList();
        return *_result;
    }

    QStringView open = QStringView(_text).sliced(_openAt);
    QString normalized = ChatTextRenderingService::normalizeText(open.toString());
    const qsizetype before = _openAt;
    settle(open, normalized);
    if (_openAt != before) {
        open = QStringView(_text).sliced(_openAt);
        normalized = ChatTextRenderingService::normalizeText(open.toString());
    }

    const QStringList tail = openSentences(normalized, false);
    if (tail.isEmpty() && _open == Open::AtStart) {
        // No sentence at all: as the whole-text split does.
        _result = ChatTextRenderingService::splitText(_text);
        return *_result;
    }
    auto fold = _settled;
    for (const QString &sentence : tail) {
        for (const QString &piece : ChatTextRenderingService::sized(sentence))
            fold.feed(piece);
    }
    _result = fold.finish();
    return *_result;
}

} // namespace tovana

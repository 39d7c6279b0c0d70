/*
 * Answer text goes in and a list of short sentences comes out, by way of a fixed chain: unify the
 * characters, divide into paragraphs, find list items or sentence ends, cut long sentences into
 * word windows, then fold short neighbours together. The order matters, because the sentence scan
 * knows only straight quotes and the marks . ! and ?, which the first step produces from their
 * typographic forms. The cut-off check runs cheap tests on the ending and on open brackets before
 * it asks the same chain for the last sentence. Both results are cached by text, and one check may
 * fill both caches.
 */
#include "chat_text_rendering_service.h"

#include "answer_whitespace.h"
#include "platform/service_parts.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

using answer_text::isWs;
using answer_text::trimmed;
using answer_text::trimmedLeft;
using answer_text::trimmedRight;

// White space as the answer's producers mean it: the ASCII controls plus the
// Unicode spaces, line and paragraph separators and the byte-order mark.
// Spelled out because the patterns must not pick up Unicode \s or \b rules.
#define TOVANA_WS                                                                                                      \
    u"[\\t\\n\\x0B\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"

bool isAsciiLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiAlnum(char32_t c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool isUppercase(QChar c)
{
    // True only for a character whose lower-case form differs, so digits, quotes and letters
    // without case give false.
    return c.toLower() != c;
}

const QRegularExpression &listLinePattern()
{
    // White space after the marker is required: "2) Stir" is a list line, while "1.5 litres" and
    // "-5" are not.
    static const QRegularExpression re(u"^"_s TOVANA_WS u"*(?:[-\\x{2022}*]|[0-9]+[.)])"_s TOVANA_WS u"+"_s);
    return re;
}

// The first form also consumes the white space, so its match ends on the first character of the
// next sentence. Neither form accepts "3.5" or "ok. then".
const QRegularExpression &sentenceEndPattern()
{
    // A closing mark followed by white space and a capital, a quote or a dash,
    // or a closing mark at the end of a line.
    static const QRegularExpression re(
        u"([.!?])"_s TOVANA_WS u"+(?=[A-Z\"-])|([.!?])(?=[\\n\\r\\x{2028}\\x{2029}]|\\z)"_s);
    return re;
}

const QRegularExpression &abbreviationPattern()
{
    // Anchored at the end, because callers pass text that stops right after a closing mark; "Dr."
    // in the middle must not count.
    static const QRegularExpression re(u"\\b(Mr|Mrs|Ms|Dr|Prof|Sr|Jr|Inc|Ltd|Corp|vs|etc|i\\.e|e\\.g|cf|al)\\.\\z"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &closedSentencePattern()
{
    // Closing quotes and brackets may follow the mark, so a text that ends in (done!) counts as
    // closed.
    static const QRegularExpression re(u"[.!?\\x{2026}](?:[)\\]}\"]|[\\x{201D}\\x{2019}\\x{BB}])*\\z"_s);
    return re;
}

bool isTokenChar(char32_t c)
{
    if (c == U'\'' || c == U'\u2019')
        return true;
    // Combining marks and symbols fall to the default and are not token characters.
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Apostrophes and the hyphens and dashes that join the parts of a word.
bool isTokenJoiner(char32_t c)
{
    return c == U'\'' || c == U'\u2019' || c == U'-' || (c >= U'\u2010' && c <= U'\u2015') || c == U'\u2212';
}

const WordScanner &tokenScanner()
{
    static const WordScanner scanner(isTokenChar, isTokenJoiner);
    return scanner;
}

using Span = TextSpan;

// The words from first to end (exclusive) as they stand in the text, with the
// punctuation and spaces that close the last word.
QString reconstructTextFromWords(const QString &text, const QList<Span> &spans, qsizetype first, qsizetype end)
{
    if (spans.isEmpty() || first >= spans.size())
        return text;
    const qsizetype begin = spans[first].start;
    if (end >= spans.size())
        return text.mid(begin);
    // Going on to the next ASCII letter or digit keeps the comma of "one, two" with "one". The end
    // index must be at least 1 here, since the span before it is read.
    qsizetype stop = spans[end - 1].end;
    while (stop < text.size() && !isAsciiAlnum(text[stop].unicode()))
        ++stop;
    return text.mid(begin, stop - begin);
}

bool looksLikeListStart(const QString &text, qsizetype from)
{
    while (from < text.size() && text[from] == u' ')
        ++from;
    // Six characters hold a marker and its white space for numbers of up to four digits, as in
    // "1234. ". With five digits the space falls outside and the line is not taken as a list
    // start.
    const QString next = trimmedLeft(text.mid(from, 6));
    return !next.isEmpty() && listLinePattern().match(next).hasMatch();
}

qsizetype cacheCost(const QString &text)
{
    // One unit of cost is one UTF-16 code unit of the key text; the stored result itself is not
    // counted.
    return std::max<qsizetype>(1, text.size());
}

} // namespace

ChatTextRenderingService::ChatTextRenderingService(qsizetype cacheBudget)
{
    // Each cache gets the full budget, so together they may hold twice that amount of key text.
    _sentenceCache.setMaxCost(cacheBudget);
    _truncationCache.setMaxCost(cacheBudget);
}

ChatTextRenderingService &ChatTextRenderingService::instance()
{
    return ServiceParts::current().get<ChatTextRenderingService>(
        [] { return std::unique_ptr<ChatTextRenderingService>(new ChatTextRenderingService()); });
}

QList<TextSpan> ChatTextRenderingService::wordSpans(QStringView text)
{
    return tokenScanner().spans(text);
}

QStringList ChatTextRenderingService::splitIntoWords(const QString &text)
{
    QStringList words;
    for (const auto &span : wordSpans(text))
        words.append(text.mid(span.start, span.end - span.start));
    return words;
}

int ChatTextRenderingService::countWords(const QString &text)
{
    return int(tokenScanner().count(text));
}

void ChatTextRenderingService::clearCaches()
{
    // Results depend on the text alone, so clearing costs only the work of computing them again.
    _sentenceCache.clear();
    _truncationCache.clear();
}

// The key is the text exactly as passed, so "Hi" and "Hi " take separate entries. Blank text
// returns before the cache is touched.
QStringList ChatTextRenderingService::parseSentences(const QString &text)
{
    if (trimmed(text).isEmpty())
        return {};
    if (const QStringList *cached = _sentenceCache.object(text))
        return *cached;
    const QStringList result = splitText(text);
    // QCache owns the new list and deletes it at once if its cost exceeds the whole budget, so the
    // local copy is what gets returned.
    _sentenceCache.insert(text, new QStringList(result), cacheCost(text));
    return result;
}

QStringList ChatTextRenderingService::splitText(const QString &text)
{
    if (trimmed(text).isEmpty())
        return {};
    const QString normalized = normalizeText(text);
    const QStringList raw = splitIntoSentences(normalized);
    if (raw.isEmpty())
        return createFallbackSentences(normalized);
    // Long sentences are cut before the fold sees them. The fold never merges past 25 words, so it
    // cannot join two full windows again.
    SentenceFold fold;
    for (const QString &sentence : raw) {
        for (const QString &piece : sized(sentence))
            fold.feed(piece);
    }
    return fold.finish();
}

QStringList ChatTextRenderingService::sized(const QString &sentence)
{
    // The same 25 words are the ceiling for merged groups in the fold; change the two together.
    if (countWords(sentence) <= 25)
        return {sentence};
    return createFallbackSentences(sentence);
}

QString ChatTextRenderingService::normalizeText(const QString &text)
{
    QString t = text;
    // Pairs must go before single carriage returns, or each CR LF would turn into two line feeds
    // and read as a paragraph break.
    t.replace(u"\r\n"_s, u"\n"_s);
    t.replace(u'\r', u'\n');
    static const QRegularExpression manyLineFeeds(u"\n{3,}"_s);
    t.replace(manyLineFeeds, u"\n\n"_s);

    // A lone line feed joins its lines unless a list item starts after it.
    QString joined;
    joined.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c != u'\n') {
            joined.append(c);
            continue;
        }
        const bool pairedBefore = i > 0 && t[i - 1] == u'\n';
        const bool pairedAfter = i + 1 < t.size() && t[i + 1] == u'\n';
        if (pairedBefore || pairedAfter || looksLikeListStart(t, i + 1))
            joined.append(u'\n');
        else
            joined.append(u' ');
    }

    joined.replace(QChar(0x2011), QChar(0x2014));
    joined.replace(QChar(0x2013), QChar(0x2014));
    static const QRegularExpression spaceAfterDash(u"\\x{2014}"_s TOVANA_WS u"*"_s);
    joined.replace(spaceAfterDash, QString(QChar(0x2014)));
    // One form for each kind of quote lets the sentence scan find open quotes by counting a single
    // character.
    joined.replace(QChar(0x201C), u'"');
    joined.replace(QChar(0x201D), u'"');
    joined.replace(QChar(0x201E), u'"');
    joined.replace(QChar(0x2019), u'\'');
    joined.replace(QChar(0x2018), u'\'');
    // The sentence-end pattern does not know the ellipsis character. Written as three full stops,
    // "Wait... Now" can end after the third.
    joined.replace(QChar(0x2026), u"..."_s);
    // Line feeds are white space too, so a pair of them also becomes one space unless a digit
    // stands directly before or after it.
    static const QRegularExpression whitespaceRun(u"(?<![0-9])"_s TOVANA_WS u"{2,}(?![0-9])"_s);
    joined.replace(whitespaceRun, u" "_s);
    return trimmed(joined);
}

#undef TOVANA_WS

bool ChatTextRenderingService::isListLine(const QString &line)
{
    return !line.isEmpty() && listLinePattern().match(line).hasMatch();
}

QStringList ChatTextRenderingService::splitIntoSentences(const QString &normalized)
{
    static const QRegularExpression paragraphBreak(u"\n\n+"_s);
    QStringList sentences;
    for (const QString &rawPiece : normalized.split(paragraphBreak)) {
        const QString piece = trimmed(rawPiece);
        if (piece.isEmpty())
            continue;
        // List items stay whole even when they contain several sentence ends; only the prose
        // around them is scanned for sentences.
        sentences.append(hasListLine(piece) ? splitListParagraph(piece) : splitParagraphStandard(piece));
    }
    return sentences;
}

bool ChatTextRenderingService::hasListLine(const QString &paragraph)
{
    // A paragraph of one line is handled as prose even if it starts with a marker; the fold later
    // recognises "- " and the bullet by itself.
    if (!paragraph.contains(u'\n'))
        return false;
    for (const QString &line : paragraph.split(u'\n')) {
        if (isListLine(trimmed(line)))
            return true;
    }
    return false;
}

// Collects prose lines until a blank line or an item, and item lines until a blank line or the
// next item. "Intro", "- a", "more", "- b" on four lines give "Intro", "- a more" and "- b". The
// optional splitter is used only for prose that begins on the first line.
QStringList ChatTextRenderingService::splitListParagraph(const QString &paragraph, const ProseSplitter &firstProse)
{
    QStringList lines = paragraph.split(u'\n');
    for (QString &line : lines)
        line = trimmed(line);

    QStringList out;
    QString prose;
    // Prose from the paragraph's first line may go on from sentences split
    // earlier (a stream's settled part).
    bool proseFromStart = true;
    const auto flushProse = [&] {
        if (!prose.isEmpty()) {
            out.append(proseFromStart && firstProse ? firstProse(prose) : splitParagraphStandard(prose));
            prose.clear();
        }
        // Cleared even when there was no prose, so text after a leading blank line or item never
        // reaches the caller's splitter.
        proseFromStart = false;
    };

    qsizetype i = 0;
    while (i < lines.size()) {
        const QString &line = lines[i];
        if (line.isEmpty()) {
            flushProse();
            ++i;
            continue;
        }
        if (!isListLine(line)) {
            if (!prose.isEmpty())
                prose.append(u' ');
            prose.append(line);
            ++i;
            continue;
        }
        flushProse();
        proseFromStart = false;
        QString item = line;
        ++i;
        while (i < lines.size()) {
            const QString &next = lines[i];
            if (next.isEmpty()) {
                ++i;
                break;
            }
            if (isListLine(next))
                break;
            item.append(u' ').append(next);
            ++i;
        }
        out.append(item);
    }
    flushProse();
    return out;
}

ChatTextRenderingService::StandardScan ChatTextRenderingService::scanParagraphStandard(const QString &paragraph)
{
    const qsizetype len = paragraph.size();

    // Quote counts and in-word apostrophes of any candidate come from prefix
    // sums, so a long run of rejected ends (an unclosed quote) stays linear.
    QList<qsizetype> doubleQuotes(len + 1, 0);
    // Entry k counts the characters before position k, so the count within [from, to) is the
    // difference of two entries.
    QList<qsizetype> apostrophes(len + 1, 0);
    QList<qsizetype> inWordApostrophes(len + 1, 0);
    for (qsizetype i = 0; i < len; ++i) {
        const char16_t c = paragraph[i].unicode();
        doubleQuotes[i + 1] = doubleQuotes[i] + (c == u'"');
        apostrophes[i + 1] = apostrophes[i] + (c == u'\'');
        // An apostrophe between two letters is counted at the letter before it, hence the limit of
        // to - 2 when a candidate is checked: all three characters must lie inside it.
        const bool inWord = i + 2 < len && isAsciiLetter(c) && paragraph[i + 1] == u'\''
                            && isAsciiLetter(paragraph[i + 2].unicode());
        inWordApostrophes[i + 1] = inWordApostrophes[i] + inWord;
    }

    // Candidate is paragraph[from, to) already trimmed; endPos is where the
    // matched end stops in the paragraph.
    const auto isRealSentenceEnding = [&](qsizetype from, qsizetype to, qsizetype endPos) {
        // An odd count means a quote is still open: in "Stop. Go on." with its quotes, the
        // candidate that ends at Stop. holds only one.
        if ((doubleQuotes[to] - doubleQuotes[from]) % 2 != 0)
            return false;
        // A single word like "don't" would make the count odd, so one in-word apostrophe turns
        // this test off for the whole candidate.
        const bool hasInWordApostrophe = to - 2 > from && inWordApostrophes[to - 2] - inWordApostrophes[from] > 0;
        if (!hasInWordApostrophe && (apostrophes[to] - apostrophes[from]) % 2 != 0)
            return false;
        // The longest abbreviation with its full stop and the character before
        // it fit in the last eight characters.
        const qsizetype tailFrom = std::max(from, to - 8);
        if (abbreviationPattern().match(paragraph.mid(tailFrom, to - tailFrom)).hasMatch())
            return false;
        if (endPos >= len)
            return true;
        const QChar next = paragraph[endPos];
        if (isUppercase(next))
            return true;
        if (next >= u'a' && next <= u'z')
            return false;
        return true;
    };

    StandardScan scan;
    qsizetype start = 0;
    auto it = sentenceEndPattern().globalMatch(paragraph);
    while (it.hasNext()) {
        const auto m = it.next();
        const qsizetype end = m.capturedEnd();
        qsizetype from = start;
        qsizetype to = end;
        while (from < to && isWs(paragraph[from]))
            ++from;
        while (to > from && isWs(paragraph[to - 1]))
            --to;
        // A refused end leaves the start where it is, so the next candidate grows from the same
        // place. "He met Dr. Smith." is refused at "Dr." and accepted whole at "Smith."
        if (isRealSentenceEnding(from, to, end)) {
            if (to > from) {
                scan.sentences.append(paragraph.mid(from, to - from));
                // Kept in step with the sentences: entry k is where the text after sentence k
                // begins.
                scan.nextStarts.append(end);
            }
            start = end;
        }
    }
    scan.restStart = start;
    return scan;
}

// Unfinished text joins the last sentence while that one is under 100 characters; after a longer
// one it stands alone.
void ChatTextRenderingService::addRest(QStringList &sentences, const QString &restText)
{
    const QString rest = trimmed(restText);
    if (rest.isEmpty())
        return;
    if (sentences.isEmpty() || sentences.last().size() >= 100)
        sentences.append(rest);
    else
        sentences.last().append(u' ').append(rest);
}

QStringList ChatTextRenderingService::splitParagraphStandard(const QString &paragraph)
{
    const StandardScan scan = scanParagraphStandard(paragraph);
    QStringList sentences = scan.sentences;
    addRest(sentences, paragraph.mid(scan.restStart));
    if (sentences.isEmpty()) {
        const QString whole = trimmed(paragraph);
        if (!whole.isEmpty())
            sentences.append(whole);
    }
    return sentences;
}

QStringList ChatTextRenderingService::createFallbackSentences(const QString &text)
{
    const QList<Span> spans = wordSpans(text);
    if (spans.isEmpty())
        return {trimmed(text)};

    constexpr qsizetype windowWords = 40;
    constexpr qsizetype minimumTail = 22;
    const qsizetype n = spans.size();
    QStringList windows;
    for (qsizetype start = 0; start < n;) {
        qsizetype end = std::min(start + windowWords, n);
        // A short tail is taken into the current window, which can therefore reach 61 words: 61
        // words stay whole, 62 become 40 and 22, and 110 become 40, 40 and 30.
        if (end < n && n - end < minimumTail)
            end = n;
        windows.append(trimmed(reconstructTextFromWords(text, spans, start, end)));
        start = end;
    }
    if (windows.isEmpty())
        return {trimmed(text)};
    return windows;
}

// A sentence that opens a list item takes the following sentences in, up to
// the next item or a long sentence that starts like prose; the result is then
// grouped so that short sentences merge with their neighbours.
void ChatTextRenderingService::SentenceFold::feed(const QString &sentence)
{
    static const QRegularExpression capitalOrQuote(u"^[A-Z\"]"_s);
    // Only these two markers open an item here; "1. Mix" goes straight to the grouping.
    const auto opensItem = [](const QString &s) { return s.startsWith(u"- "_s) || s.startsWith(u"\u2022 "_s); };
    if (_item) {
        // After "- Milk." the short "Yes." is taken into the item, while "Buy it tomorrow." has 16
        // characters and a capital, so it closes the item. The length test also guards the access
        // to the first character.
        const bool closes = opensItem(sentence)
                            || (sentence.size() >= 15
                                && (isUppercase(sentence[0]) || capitalOrQuote.match(sentence).hasMatch()));
        if (!closes) {
            _item->append(u' ').append(sentence);
            return;
        }
        feedCombined(*_item);
        // Reset only after the call, which receives the item by reference.
        _item.reset();
    }
    if (opensItem(sentence))
        _item = sentence;
    else
        feedCombined(sentence);
}

void ChatTextRenderingService::SentenceFold::feedCombined(const QString &sentence)
{
    const int n = countWords(sentence);
    if (_group) {
        const int w = _groupWords;
        const int total = w + n;
        // With w words in the group and n in the sentence, 7 and 18 merge (25 in all), 20 and 4
        // merge because n is under 5, and 9 and 10 merge at 19. Then 10 and 10 stay apart, since
        // 20 is no longer under 20.
        const bool merge = total <= 25 && (w < 8 || n < 5 || (w < 12 && n < 12 && total < 20));
        if (merge) {
            _group->append(u' ').append(sentence);
            _groupWords = total;
            return;
        }
        _out.append(*_group);
    }
    _group = sentence;
    _groupWords = n;
}

QStringList ChatTextRenderingService::SentenceFold::finish() const
{
    // Works on a copy, so more sentences can be fed afterwards as if nothing had been closed. The
    // item goes first because it may still merge into the open group.
    SentenceFold rest = *this;
    if (rest._item) {
        rest.feedCombined(*rest._item);
        rest._item.reset();
    }
    if (rest._group)
        rest._out.append(*rest._group);
    return rest._out;
}

ThinkingContent ChatTextRenderingService::parseThinkingContent(const QString &text) const
{
    static const QRegularExpression thinkingBlock(u"<thinking>(.*?)</thinking>"_s,
                                                  QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression responseBlock(u"<response>(.*?)</response>"_s,
                                                  QRegularExpression::DotMatchesEverythingOption);

    QString thinking;
    QString remaining = text;
    // The lazy pattern stops at the first closing tag. An opening tag without a closing one does
    // not match, and its text stays in the response.
    if (const auto m = thinkingBlock.match(text); m.hasMatch()) {
        thinking = normalizeText(m.captured(1));
        remaining = trimmed(QString(text).replace(m.captured(0), QString()));
    }
    // Searched after the thinking block is removed, so response tags quoted inside the thinking
    // are not picked up. Text outside the response block is dropped.
    if (const auto m = responseBlock.match(remaining); m.hasMatch())
        remaining = trimmed(m.captured(1));
    return {normalizeText(remaining), thinking, text};
}

// Trailing white space is removed before the lookup, so texts that differ only there share one
// verdict. The tests run in order and the first that decides wins.
bool ChatTextRenderingService::looksTruncated(const QString &input)
{
    const QString text = trimmedRight(input);
    if (text.isEmpty())
        return false;
    if (const bool *cached = _truncationCache.object(text))
        return *cached;

    const auto verdict = [&]() -> bool {
        // A closed ending outranks the bracket count below: "(see below." is not reported as
        // truncated.
        if (closedSentencePattern().match(text).hasMatch())
            return false;
        if (text.endsWith(u'-') || text.endsWith(QChar(0x2014)))
            return true;

        const QList<uint> points = text.toUcs4();
        int parens = 0;
        int brackets = 0;
        int braces = 0;
        int quotes = 0;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const char32_t c = points[i];
            switch (c) {
            case U'(':
                ++parens;
                break;
            case U')':
                // A closer without an opener is ignored, so the one in "a) first" cannot cancel a
                // bracket opened later.
                if (parens > 0)
                    --parens;
                break;
            case U'[':
                ++brackets;
                break;
            case U']':
                if (brackets > 0)
                    --brackets;
                break;
            case U'{':
                ++braces;
                break;
            case U'}':
                if (braces > 0)
                    --braces;
                break;
            case U'"':
            case U'\u201C':
            case U'\u201D':
                ++quotes;
                break;
            case U'\'':
            case U'\u2018':
            case U'\u2019': {
                // The apostrophe in "don't" is no quote. Straight and curly, single and double
                // quotes share one counter, of which only the parity matters.
                const bool insideWord = i > 0 && i + 1 < points.size() && isAsciiAlnum(points[i - 1])
                                        && isAsciiAlnum(points[i + 1]);
                if (!insideWord)
                    ++quotes;
                break;
            }
            default:
                break;
            }
        }
        if (parens > 0 || brackets > 0 || braces > 0 || quotes % 2 != 0)
            return true;

        const QString tail = text.size() > 60 ? text.right(60) : text;
        const bool tailHasEnd = tail.contains(u'.') || tail.contains(u'!') || tail.contains(u'?');
        // Over 80 characters with no end mark among the last 60 is enough; shorter texts go on to
        // the sentence test.
        if (!tailHasEnd && text.size() > 80)
            return true;

        const QStringList sentences = parseSentences(text);
        if (!sentences.isEmpty()) {
            const QString last = trimmed(sentences.last());
            if (!closedSentencePattern().match(last).hasMatch() && countWords(last) >= 6)
                return true;
        }
        return false;
    }();

    _truncationCache.insert(text, new bool(verdict), cacheCost(text));
    return verdict;
}

} // namespace tovana

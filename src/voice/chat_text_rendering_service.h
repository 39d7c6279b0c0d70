#pragma once

#include "word_scanner.h"

#include <QCache>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovana {

// The three parts of an answer as stored or streamed: the text to show, the
// model's thinking text and the untouched input.
struct ThinkingContent
{
    QString response;
    QString thinking;
    QString full;
};

// Turns an AI answer into the display sentences that the reveal controllers
// show one at a time, splits off thinking text and judges whether a text
// looks cut off. Pure string work; results are cached per text.
class ChatTextRenderingService
{
public:
    // Total characters of input text each cache may keep before it drops the
    // least recently used entries. Streaming re-parses every growing prefix of
    // an answer, so an unbounded cache would grow with every answer.
    static constexpr qsizetype DefaultCacheBudget = 1'000'000;

    explicit ChatTextRenderingService(qsizetype cacheBudget = DefaultCacheBudget);

    static ChatTextRenderingService &instance();

    // Display sentences of a text, in text order. A repeated call with the
    // same text returns the cached list (same shared data).
    QStringList parseSentences(const QString &text);
    // Word tokens of a text, in order.
    static QStringList splitIntoWords(const QString &text);
    static int countWords(const QString &text);

    ThinkingContent parseThinkingContent(const QString &text) const;
    bool looksTruncated(const QString &text);

    // Word tokens: runs of Unicode letters and numbers with apostrophes and
    // dashes inside; their word boundaries are the ASCII ones, on purpose.
    [[nodiscard]] static QList<TextSpan> wordSpans(QStringView text);

    static QString normalizeText(const QString &text);

    void clearCaches();
    [[nodiscard]] qsizetype cachedSentenceTexts() const { return _sentenceCache.size(); }
    [[nodiscard]] qsizetype cachedTruncationTexts() const { return _truncationCache.size(); }

private:
    friend class SentenceStream;

    // The sentence ends a paragraph of prose accepts, in order: each
    // sentence, where the text after its end starts, and where the text
    // after the last one starts (the unfinished rest).
    struct StandardScan
    {
        QStringList sentences;
        QList<qsizetype> nextStarts;
        qsizetype restStart = 0;
    };

    // Glues list items back together and merges short sentences, one
    // sentence at a time, so a stream can keep the state of its settled part.
    class SentenceFold
    {
    public:
        void feed(const QString &sentence);
        [[nodiscard]] QStringList finish() const;

    private:
        void feedCombined(const QString &sentence);

        QStringList _out;
        std::optional<QString> _item;
        std::optional<QString> _group;
        int _groupWords = 0;
    };

    // parseSentences without the cache.
    static QStringList splitText(const QString &text);
    static QStringList splitIntoSentences(const QString &normalized);
    using ProseSplitter = std::function<QStringList(const QString &)>;
    static bool hasListLine(const QString &paragraph);
    static QStringList splitListParagraph(const QString &paragraph, const ProseSplitter &firstProse = {});
    static StandardScan scanParagraphStandard(const QString &paragraph);
    static QStringList splitParagraphStandard(const QString &paragraph);
    // Adds the rest of a scanned paragraph to its sentences, as the splitter does.
    static void addRest(QStringList &sentences, const QString &rest);
    static bool isListLine(const QString &line);
    static QStringList createFallbackSentences(const QString &text);
    // A sentence as the display takes it: as it is, or cut into word windows
    // when it is too long to show at once.
    static QStringList sized(const QString &sentence);

    QCache<QString, QStringList> _sentenceCache;
    QCache<QString, bool> _truncationCache;
};

} // namespace tovana

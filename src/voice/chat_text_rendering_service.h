#pragma once

#include <QCache>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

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

    // A run of Unicode letters and numbers with apostrophes and joiners; its
    // word boundaries are the ASCII ones, on purpose.
    static const QRegularExpression &wordTokenPattern();

    static QString normalizeText(const QString &text);

    void clearCaches();
    [[nodiscard]] qsizetype cachedSentenceTexts() const { return _sentenceCache.size(); }
    [[nodiscard]] qsizetype cachedTruncationTexts() const { return _truncationCache.size(); }

private:
    static QStringList splitIntoSentences(const QString &normalized);
    static QStringList splitListParagraph(const QString &paragraph);
    static QStringList splitParagraphStandard(const QString &paragraph);
    static bool isListLine(const QString &line);
    static QStringList createFallbackSentences(const QString &text);
    static QStringList fixBrokenListItems(const QStringList &sentences);
    static QStringList combineShortSentences(const QStringList &sentences);

    QCache<QString, QStringList> _sentenceCache;
    QCache<QString, bool> _truncationCache;
};

} // namespace tovana

#pragma once

#include <QList>
#include <QStringView>

namespace tovana {

// Where one word stands in a text: [start, end) in UTF-16 units.
struct TextSpan
{
    qsizetype start = 0;
    qsizetype end = 0;

    friend bool operator==(const TextSpan &, const TextSpan &) = default;
};

// Finds word tokens in one forward pass. A token starts with a word
// character, runs on over word characters and joiners (apostrophes, dashes),
// and begins and ends on ASCII word boundaries (between [A-Za-z0-9_] and
// anything else), ending at the last such boundary of its run. This is what
// the pattern \b W+ (J W*)* \b finds, without its backtracking: on a word
// followed by many apostrophes (both word characters and joiners) that
// pattern takes exponential time, the scanner stays linear.
class WordScanner
{
public:
    using CharClass = bool (*)(char32_t);

    WordScanner(CharClass isWordChar, CharClass isJoiner)
        : _isWordChar(isWordChar)
        , _isJoiner(isJoiner)
    {
    }

    [[nodiscard]] QList<TextSpan> spans(QStringView text) const;
    [[nodiscard]] qsizetype count(QStringView text) const;

private:
    // The next token at or after `from`; an empty span when none is left.
    [[nodiscard]] TextSpan next(QStringView text, qsizetype from) const;

    CharClass _isWordChar;
    CharClass _isJoiner;
};

} // namespace tovana

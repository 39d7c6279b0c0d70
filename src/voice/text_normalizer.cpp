/*
 * Replaces typographic quotes, dashes and spaces with plain ASCII ones, one UTF-16 unit at a time,
 * and records each unit's original index.
 */
#include "text_normalizer.h"

namespace tovana {

namespace {

// Units not listed pass through unchanged, surrogate halves included, so characters outside the
// BMP survive.
char16_t plainUnit(char16_t c)
{
    switch (c) {
    case 0x2018:
    case 0x2019:
        return u'\'';
    case 0x201C:
    case 0x201D:
        return u'"';
    case 0x2010:
    case 0x2011:
    case 0x2013:
    case 0x2014:
    case 0x2212:
        return u'-';
    case 0x00A0:
    case 0x202F:
    case 0x2009:
    case 0x200A:
        return u' ';
    default:
        return c;
    }
}

} // namespace

TextNormalizerResult TextNormalizer::normalizeWithMap(const QString &text)
{
    // Every replacement is one code unit, so positions map one to one.
    TextNormalizerResult result;
    result.normalizedText.reserve(text.size());
    result.normToOrigMap.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.normalizedText.append(QChar(plainUnit(text[i].unicode())));
        // "it’s" gives "it's" with the map 0, 1, 2, 3.
        result.normToOrigMap.append(int(i));
    }
    return result;
}

} // namespace tovana

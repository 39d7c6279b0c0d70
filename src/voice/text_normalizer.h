#pragma once

#include <QList>
#include <QString>

namespace tovana {

struct TextNormalizerResult
{
    QString normalizedText;
    // For each UTF-16 code unit of normalizedText, the index of the code unit
    // of the given text it came from.
    QList<int> normToOrigMap;
};

// Straightens the typographic quotes, dashes and spaces that speech timing
// and the written answer may disagree on, keeping a map back to the original.
class TextNormalizer
{
public:
    static TextNormalizerResult normalizeWithMap(const QString &text);
};

} // namespace tovana

#pragma once

#include "word_scanner.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace tovana {

// When one character of the spoken text starts and how long it lasts.
// `character` is what the speech service returned for it (usually one
// character, spaces and punctuation included). Its JSON keys are "char",
// "startTimeMs" and "durationMs".
struct CharAlignment
{
    QString character;
    int startTimeMs = 0;
    int durationMs = 0;

    [[nodiscard]] int endTimeMs() const { return startTimeMs + durationMs; }

    [[nodiscard]] QJsonObject toJson() const;
    static CharAlignment fromJson(const QJsonObject &json);

    friend bool operator==(const CharAlignment &, const CharAlignment &) = default;
};

// One spoken word: the alignments of its first and last character.
struct WordAlignment
{
    CharAlignment firstChar;
    CharAlignment lastChar;

    [[nodiscard]] int startTimeMs() const { return firstChar.startTimeMs; }
    [[nodiscard]] int endTimeMs() const { return lastChar.endTimeMs(); }

    friend bool operator==(const WordAlignment &, const WordAlignment &) = default;

    // One word per span, whose positions stand for indices into alignments
    // (clamped to the list).
    static QList<WordAlignment> fromSpans(const QList<CharAlignment> &alignments, const QList<TextSpan> &spans);
};

// The timing of the text about to play, handed by the speech player to its
// owner: the reveal controller takes `alignments`, the highlighting takes all.
struct ChunkBoundary
{
    QList<CharAlignment> alignments;
    int charOffset = 0;
    QList<int> normToOrigMap;
    std::optional<QList<WordAlignment>> wordAlignments;
};

} // namespace tovana

Q_DECLARE_METATYPE(tovana::CharAlignment)
Q_DECLARE_METATYPE(tovana::ChunkBoundary)

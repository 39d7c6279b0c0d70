#pragma once

#include "char_alignment.h"

#include <QList>

#include <functional>

namespace tovana {

// The character timing of the text the speech player is about to play, and
// the boundary event that hands it to the player's owner. The text-to-speech
// service owns one and fills it from the service's timing, or with made-up
// timing when the service sends none.
class NarrationTiming
{
public:
    using BoundaryCallback = std::function<void(const ChunkBoundary &)>;

    // Assigned by the player's owner; the last assignment wins.
    BoundaryCallback onBoundary;

    [[nodiscard]] const QList<CharAlignment> &alignments() const { return _alignments; }
    void setAlignments(QList<CharAlignment> alignments) { _alignments = std::move(alignments); }
    void clear() { _alignments.clear(); }

    // Fills the timing with 100, 120 and 140 ms per code unit in turn, unless
    // real timing is already there.
    void createDummyAlignments(const QString &text);

    // Reports the timing of the whole text (offset 0); nothing without timing.
    void emitBoundaryForSingleChunk(const QString &text);

    // Words of spoken text: ASCII letters, digits, apostrophes and hyphens.
    [[nodiscard]] static QList<TextSpan> wordSpans(QStringView text);

private:
    QList<CharAlignment> _alignments;
};

} // namespace tovana

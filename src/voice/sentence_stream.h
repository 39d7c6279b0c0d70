#pragma once

#include "chat_text_rendering_service.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tovana {

// The sentences of an answer that arrives piece by piece, exactly as
// parseSentences gives them for the text so far. Once a sentence end is
// followed by the next sentence's first letter no later text can change the
// sentences before it; those are kept with the merging state, and a new piece
// re-splits only the text after them. A piece thus costs work in proportion
// to itself and the unfinished sentence, not to the whole answer. Text whose
// lines stay apart (lists) is split whole each time.
class SentenceStream
{
public:
    void append(QStringView piece);
    void reset();

    [[nodiscard]] const QString &text() const { return _text; }
    // Where the part that is still re-split starts in text().
    [[nodiscard]] qsizetype settledLength() const { return _openAt; }
    [[nodiscard]] QStringList sentences();

private:
    // Where the open part starts: at the text's start, inside the prose of
    // a paragraph's first line, at a list line of a list paragraph, or at a
    // new paragraph.
    enum class Open { AtStart, InProse, AtListLine, AtParagraph };

    // The unsettled sentences of the open part, normalised, before merging;
    // lastIsList: its last paragraph goes on with a list line.
    [[nodiscard]] QStringList openSentences(const QString &normalized, bool lastIsList) const;
    // Moves the settled part up to the latest place no later text can change.
    void settle(QStringView open, const QString &normalized);

    QString _text;
    qsizetype _openAt = 0;
    Open _open = Open::AtStart;
    // The sentences before _openAt, folded, except the last one: text with
    // no further sentence end is glued to it.
    ChatTextRenderingService::SentenceFold _settled;
    std::optional<QString> _lastSettled;
    std::optional<QStringList> _result;
};

} // namespace tovana

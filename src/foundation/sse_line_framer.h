#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace tovana {

// Cuts the body of a server-sent-events answer into lines as its bytes
// arrive. Nothing here touches the network or the time, so every way the
// network may split a body can be fed to it piece by piece.
class SseLineFramer
{
public:
    enum class LineBreaks {
        // LF, CR or CRLF; a CRLF split across two pieces ends one line.
        Any,
        // LF only; a CR stays part of the line.
        LineFeedOnly,
    };

    enum class Fault {
        None,
        InvalidUtf8,
        LineTooLong,
    };

    // No event line is anywhere near this long; a server that never ends a
    // line must not grow the buffer without bound.
    static constexpr qsizetype kMaxLineLength = 1024 * 1024;

    struct Lines
    {
        // The lines this piece completed, in order; after a fault, the ones
        // before the line that is too long or holds a byte that is no UTF-8.
        QStringList lines;
        Fault fault = Fault::None;
    };

    explicit SseLineFramer(LineBreaks breaks, qsizetype maxLineLength = kMaxLineLength);

    // The lines completed by the next piece of the body. After a fault the
    // framer is done: the caller ends the stream.
    [[nodiscard]] Lines feed(QByteArrayView bytes);
    // The body ended: its last line, which needs no terminator, if any.
    [[nodiscard]] std::optional<QString> finish();

private:
    // Cuts decoded text into lines; false past the cap.
    bool takeText(const QString &text, QStringList &lines);
    // False past the cap; the unfinished line is dropped then.
    bool appendPartial(QStringView piece);

    LineBreaks _breaks;
    qsizetype _maxLineLength;
    QStringDecoder _decoder{QStringDecoder::Utf8};
    QString _partialLine;
    // The last piece ended on a CR: a LF opening the next one ends nothing.
    bool _skipLeadingLineFeed = false;
};

} // namespace tovana

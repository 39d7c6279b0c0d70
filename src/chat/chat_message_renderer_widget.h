#pragma once

#include "chat_display_messages_response.h"

#include "voice/text_highlighting_state.h"

#include <QObject>
#include <QStringList>

#include <optional>

namespace tovana {

// What the body of one assistant bubble draws. The QML renderer only paints
// the result; every choice between the two reveal mechanisms and the plain
// answer is made here.
struct ChatMessageRendering
{
    Q_GADGET
public:
    enum class Mode {
        Empty,                // nothing at all
        SimpleText,           // the person's text
        Processing,           // the working indicator with `text` as its label
        RevealedSentences,    // narration-driven reveal: `sentences`, `visibleCount` of them
        ProgressiveSentences, // progressive reveal: `sentences`, `visibleCount` of them
        StreamingText,        // `text` followed by the streaming cursor
        PlainText,            // `text`
    };
    Q_ENUM(Mode)

    Mode mode = Mode::Empty;
    QString text;
    QStringList sentences;
    int visibleCount = 0;

    [[nodiscard]] static QString modeName(Mode mode);
    friend bool operator==(const ChatMessageRendering &, const ChatMessageRendering &) = default;
};

// The inputs of one assistant bubble's body, as the integration service
// gathers them at each redraw.
struct ChatMessageRendererWidget
{
    static constexpr QChar kStreamingCursor = QChar(0x258B);

    ChatDisplayMessagesResponse message;
    int messageIndex = -1;
    TextHighlightingState highlightState;
    bool isStreaming = false;
    bool showStreamingCursor = false;
    bool progressiveRevealEnabled = false;
    // The narration-driven reveal of this message.
    QStringList revealedSentences;
    int visibleSentenceCount = 0;
    bool isRevealActive = false;
    // The progressive reveal of this message.
    bool progressiveRevealUsed = false;
    QStringList progressiveSentences;
    int progressiveVisibleCount = 0;

    [[nodiscard]] ChatMessageRendering build() const;
};

} // namespace tovana

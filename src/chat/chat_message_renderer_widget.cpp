/*
 * Decides what one bubble shows by testing the gathered inputs in a fixed order and returning at
 * the first case that applies. The person's text wins over an answer, a processing status over
 * both reveals, and the narration-driven reveal over the progressive one; the streaming or plain
 * answer comes last. A result returned without a case having set it keeps the mode Empty.
 */
#include "chat_message_renderer_widget.h"

#include "voice/chat_text_rendering_service.h"

#include <QMetaEnum>

using namespace Qt::StringLiterals;

namespace tovana {

QString ChatMessageRendering::modeName(Mode mode)
{
    return QString::fromLatin1(QMetaEnum::fromType<Mode>().valueToKey(int(mode)));
}

ChatMessageRendering ChatMessageRendererWidget::build() const
{
    ChatMessageRendering out;
    const auto personText = message.messageText.value_or(QString());
    if (!personText.isEmpty()) {
        out.mode = ChatMessageRendering::Mode::SimpleText;
        out.text = personText;
        return out;
    }
    const auto answer = message.responseText.value_or(QString());
    if (answer.isEmpty())
        return out;
    // Thinking text is held apart and never drawn.
    const auto response = ChatTextRenderingService::instance().parseThinkingContent(answer).response;
    if (response.isEmpty())
        return out;

    if (message.status == u"processing"_s) {
        out.mode = ChatMessageRendering::Mode::Processing;
        out.text = response;
        return out;
    }
    if (isRevealActive && !revealedSentences.isEmpty()) {
        out.mode = ChatMessageRendering::Mode::RevealedSentences;
        out.sentences = revealedSentences;
        // Capped at the list's length, so a count of 5 with 3 sentences gives 3.
        out.visibleCount = std::min(visibleSentenceCount, int(revealedSentences.size()));
        return out;
    }
    if (progressiveRevealEnabled && progressiveRevealUsed) {
        // Returns Empty instead of falling through, because the code below would show the whole
        // answer before its first sentence is revealed.
        if (progressiveSentences.isEmpty() || progressiveVisibleCount <= 0)
            return out;
        out.mode = ChatMessageRendering::Mode::ProgressiveSentences;
        out.sentences = progressiveSentences;
        out.visibleCount = std::min(progressiveVisibleCount, int(progressiveSentences.size()));
        return out;
    }
    out.text = response;
    if (isStreaming && showStreamingCursor) {
        out.mode = ChatMessageRendering::Mode::StreamingText;
        out.text += kStreamingCursor;
    } else {
        out.mode = ChatMessageRendering::Mode::PlainText;
    }
    return out;
}

} // namespace tovana

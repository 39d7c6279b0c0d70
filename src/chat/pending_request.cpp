#include "pending_request.h"

using namespace Qt::StringLiterals;

namespace tovana {

PendingRequestDecision PendingRequestDecision::decide(const std::optional<QMap<QString, QString>> &note,
                                                      const QString &sessionId,
                                                      const QList<ChatDisplayMessagesResponse> &bubbles,
                                                      quint64 streamingBubbleId)
{
    PendingRequestDecision out;
    if (!note)
        return out;
    if (note->value(u"sessionId"_s) != sessionId) {
        out.action = Action::Forget;
        return out;
    }
    out.ofThisSession = true;
    out.message = note->value(u"message"_s);
    bool ok = false;
    out.index = note->value(u"messageIndex"_s).toInt(&ok);
    if (!ok)
        out.index = -1;

    if (out.index < 0 || out.index >= bubbles.size()) {
        // Only the bubble right after the list can still be made.
        out.action = out.index == bubbles.size() ? Action::AppendAndResend : Action::Forget;
        return out;
    }
    // The noted index is the answer's placeholder; the person's message
    // stands just before it. A bubble that carries both (appended by an
    // earlier resume) is judged on its own.
    const auto &atIndex = bubbles.at(out.index);
    const auto unanswered = [](const ChatDisplayMessagesResponse &b) {
        const auto text = b.responseText.value_or(QString());
        return b.status == u"processing"_s || b.status == u"failed"_s || text.isEmpty() || text == u"Thinking..."_s;
    };
    bool resend = false;
    if (atIndex.messageText == out.message)
        resend = unanswered(atIndex);
    else if (atIndex.isAssistant() && out.index > 0 && bubbles.at(out.index - 1).messageText == out.message)
        resend = unanswered(atIndex);
    if (!resend) {
        out.action = Action::Forget;
        return out;
    }
    // Switching windows does not stop a desktop stream: an answer still
    // arriving is not asked for a second time.
    out.action = atIndex.bubbleId == streamingBubbleId && streamingBubbleId != 0 ? Action::StillStreaming
                                                                                 : Action::Resend;
    return out;
}

} // namespace tovana

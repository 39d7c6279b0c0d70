#pragma once

#include "chat_display_messages_response.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tovana {

// What to do, on opening the screen, with the request the app noted before it
// went away (session, message, index of the answer's bubble). Decided from
// the note and the bubbles alone; the screen carries it out.
struct PendingRequestDecision
{
    enum class Action {
        None,            // nothing noted, or nothing to check it against
        Forget,          // the note no longer fits: it is cleared
        StillStreaming,  // its answer is arriving right now: left alone
        AppendAndResend, // the message gets a new bubble and is sent again
        Resend,          // the message is sent again into bubble `index`
    };

    Action action = Action::None;
    // The note belongs to the open session (its message is worth a log line).
    bool ofThisSession = false;
    QString message;
    int index = -1;

    [[nodiscard]] static PendingRequestDecision decide(const std::optional<QMap<QString, QString>> &note,
                                                       const QString &sessionId,
                                                       const QList<ChatDisplayMessagesResponse> &bubbles,
                                                       quint64 streamingBubbleId);
};

} // namespace tovana

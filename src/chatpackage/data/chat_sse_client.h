#pragma once

#include "domain/stream_event.h"

#include "core/event_stream.h"

#include "foundation/sse_line_framer.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace tovana::chatpackage {

// Request fields in the order they are sent.
using JsonMembers = QList<QPair<QString, QJsonValue>>;

// Sends one chat message to the streaming endpoint and turns the
// server-sent-events answer into StreamEvents: tokens, reasoning, phases,
// then one done or one error event. Each stream() has its own HTTP client
// and accumulators; nothing is shared between calls.
class ChatSSEClient
{
public:
    // A stream that goes this long without a byte gives up with an error
    // event, so a silent backend never leaves the screen waiting.
    static constexpr qint64 kSilenceLimitMs = 45'000;
    static inline const QString kSilenceMessage = QStringLiteral("No data received for 45 seconds");
    static inline const QString kConnectFailure = QStringLiteral("Failed to connect to chat stream");
    // A line longer than this ends the stream with an error rather than
    // growing without bound.
    static constexpr qsizetype kMaxLineLength = SseLineFramer::kMaxLineLength;
    static inline const QString kLineTooLongMessage = QStringLiteral("A stream line is longer than 1048576 characters");

    ChatSSEClient(QString baseUrl, QString token);

    // Nothing is sent before the stream is listened to; cancelling the
    // subscription stops reading and releases the response.
    [[nodiscard]] core::EventStream<StreamEvent> stream(JsonMembers body, QString endpoint) const;

    [[nodiscard]] const QString &baseUrl() const { return _baseUrl; }

private:
    QString _baseUrl;
    QString _token;
};

} // namespace tovana::chatpackage

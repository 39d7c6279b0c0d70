#pragma once

#include "message.h"
#include "stream_event.h"

#include "core/event_stream.h"
#include "core/result.h"

#include <QCoroTask>
#include <QList>

namespace tovana::chatpackage {

class ChatRepository
{
public:
    virtual ~ChatRepository() = default;
    // The messages of a session in the backend's order; never raises.
    virtual QCoro::Task<core::Result<QList<Message>>> getChatHistory(QString sessionId) = 0;
    // The streamed answer to one message; failures arrive as failed results.
    virtual core::EventStream<core::Result<StreamEvent>> sendMessageStreaming(QString message, QString sessionId,
                                                                              QString userId) = 0;
};

} // namespace tovana::chatpackage

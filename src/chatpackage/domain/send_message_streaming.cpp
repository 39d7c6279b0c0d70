/*
 * Trims the message, then either returns a stream holding one validation failure or passes the
 * trimmed text on to the repository's stream.
 */
#include "send_message_streaming.h"

namespace tovana::chatpackage {

core::EventStream<core::Result<StreamEvent>> SendMessageStreaming::call(SendMessageStreamingParams params)
{
    const auto message = params.message.trimmed();
    if (message.isEmpty()) {
        using R = core::Result<StreamEvent>;
        return core::EventStream<R>::of({R::failure(core::Failure::validation(kEmptyMessage))});
    }
    return _repository->sendMessageStreaming(message, params.sessionId, params.userId);
}

} // namespace tovana::chatpackage

/*
 * Declares the use case that sends one chat message and returns its answer as a stream of results,
 * together with the parameters it takes.
 */
#pragma once

#include "chat_repository.h"
#include "stream_event.h"

#include "core/use_case.h"

#include <memory>

namespace tovana::chatpackage {

struct SendMessageStreamingParams
{
    QString sessionId;
    QString message;
    QString userId;
};

class SendMessageStreaming : public core::StreamUseCase<StreamEvent, SendMessageStreamingParams>
{
public:
    // Text of the validation failure. call() trims before it tests, so a message of three spaces
    // fails with this text too.
    static inline const QString kEmptyMessage = QStringLiteral("Message cannot be empty");

    explicit SendMessageStreaming(std::shared_ptr<ChatRepository> repository)
        : _repository(std::move(repository))
    {
    }
    // An empty message never reaches the repository: one validation failure instead.
    core::EventStream<core::Result<StreamEvent>> call(SendMessageStreamingParams params) override;

private:
    std::shared_ptr<ChatRepository> _repository;
};

} // namespace tovana::chatpackage

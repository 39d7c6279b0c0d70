/*
 * Translates between a data source that throws and callers that expect results: exceptions become
 * network failures, records become domain messages and stream events are wrapped as successes. An
 * error event sent by the data source is also wrapped as a success; only a raised exception or a
 * reported stream error becomes a failure.
 */
#include "chat_repository_impl.h"

#include "data_source_exception.h"

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

QCoro::Task<core::Result<QList<Message>>> ChatRepositoryImpl::getChatHistory(QString sessionId)
{
    using R = core::Result<QList<Message>>;
    // The coroutine keeps its own reference, so the data source survives the suspension even if
    // this repository is destroyed meanwhile.
    auto remote = _remote;
    QString failure;
    try {
        auto task = remote->getChatHistory(sessionId);
        const QList<MessageDTO> records = co_await std::move(task);
        QList<Message> messages;
        messages.reserve(records.size());
        for (const auto &record : records)
            messages.append(record.toDomain());
        auto result = R::success(messages);
        co_return result;
    } catch (const std::exception &e) {
        failure = exceptionText(e);
    } catch (...) {
        failure = u"Unknown error"_s;
    }
    auto result = R::failure(core::Failure::network(u"Failed to get chat history: "_s + failure));
    co_return result;
}

core::EventStream<core::Result<StreamEvent>> ChatRepositoryImpl::sendMessageStreaming(QString message,
                                                                                      QString sessionId, QString userId)
{
    using R = core::Result<StreamEvent>;
    using Stream = core::EventStream<R>;
    auto remote = _remote;
    return Stream([remote, message, sessionId, userId](Stream::Sink sink) -> std::function<void()> {
        core::EventStream<StreamEvent> events;
        try {
            events = remote->sendMessageStreaming(message, sessionId, userId);
        } catch (...) {
            sink.add(R::failure(core::Failure::network(u"Stream error: "_s + exceptionText(std::current_exception()))));
            sink.close();
            return {};
        }
        // Shared because the error handler and the stop function both need a subscription that
        // exists only once listen() has returned. Handler and subscription hold each other until
        // an end or a cancel clears the handlers.
        auto inner = std::make_shared<core::EventStream<StreamEvent>::Subscription>();
        *inner = events.listen([sink](const StreamEvent &event) { sink.add(R::success(event)); },
                               [sink, inner](std::exception_ptr error) {
                                   sink.add(
                                       R::failure(core::Failure::network(u"Stream error: "_s + exceptionText(error))));
                                   sink.close();
                                   // Closing the sink discards the outer stop function without
                                   // calling it, so the inner stream has to be cancelled here.
                                   inner->cancel();
                               },
                               [sink] { sink.close(); });
        // The inner stream may have failed or ended inside listen(), before the subscription was
        // stored; cancelling now covers that case and does nothing if it has already finished.
        if (!sink.isActive()) {
            inner->cancel();
            return {};
        }
        return [inner] { inner->cancel(); };
    });
}

} // namespace tovana::chatpackage

/*
 * Runs the conversation: opens a session, loads its messages, sends text and folds the streamed
 * answer into one ChatState. State changes go through change(), which copies the state, swaps in
 * the copy and signals. initialize() has to succeed before sendMessage() can send, because the
 * session id comes from it. Active streams keep their subscription under a numeric key so that the
 * destructor can cancel them, and the coroutines recheck a QPointer after waiting, because the
 * notifier may be gone by then.
 */
#include "chat_notifier.h"

#include "platform/clock.h"
#include "platform/detach.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPackageChat, "tovana.chatpackage.state")

using namespace Qt::StringLiterals;

namespace tovana::chatpackage {

namespace {
QString millisecondId()
{
    return QString::number(Clock::instance().nowMs());
}
} // namespace

ChatNotifier::ChatNotifier(std::shared_ptr<CreateSession> createSession, std::shared_ptr<GetChatHistory> getChatHistory,
                           std::shared_ptr<SendMessageStreaming> sendMessageStreaming, UserIdSource userId,
                           QObject *parent)
    : QObject(parent)
    , _createSession(std::move(createSession))
    , _getChatHistory(std::move(getChatHistory))
    , _sendMessageStreaming(std::move(sendMessageStreaming))
    , _userId(std::move(userId))
{
}

ChatNotifier::~ChatNotifier()
{
    // The map is emptied before the loop, so anything a cancel sets off finds no entries and
    // cannot disturb the iteration.
    const auto streams = std::exchange(_streams, {});
    for (auto subscription : streams)
        subscription.cancel();
}

void ChatNotifier::setState(ChatState state)
{
    _state = std::move(state);
    Q_EMIT stateChanged();
}

void ChatNotifier::clearError()
{
    // An empty change keeps the other fields and resets only the error.
    change({});
}

QCoro::Task<> ChatNotifier::initialize()
{
    // Turns null when the notifier is destroyed; it must be tested after the co_await before any
    // member is touched.
    QPointer<ChatNotifier> self(this);
    change({.isLoading = true});
    const CreateSessionParams params{userId()};
    // The local copy keeps the use case alive while its task runs, even if the notifier goes away
    // meanwhile.
    auto createSession = _createSession;
    auto task = createSession->call(params);
    const auto result = co_await std::move(task);
    if (!self)
        co_return;
    if (result.isFailure()) {
        // Kept outside the state because the next change clears the state's error, while
        // sendMessage() may still need the reason.
        _lastSessionError = result.error().message();
        qCWarning(lcPackageChat).noquote() << u"Chat session could not be created: %1"_s.arg(_lastSessionError);
        change({.isLoading = false, .error = _lastSessionError});
        co_return;
    }
    const Session session = result.data();
    // The session is published before the history load starts, so isLoading covers only the
    // session call.
    change({.session = session, .isLoading = false});
    detach(loadChatHistory(session.id), lcPackageChat());
}

QCoro::Task<> ChatNotifier::loadChatHistory(QString sessionId)
{
    QPointer<ChatNotifier> self(this);
    const GetChatHistoryParams params{sessionId};
    auto getChatHistory = _getChatHistory;
    auto task = getChatHistory->call(params);
    const auto result = co_await std::move(task);
    if (!self)
        co_return;
    // A failed load leaves the conversation as it is.
    if (result.isSuccess())
        change({.messages = result.data()});
}

QCoro::Task<> ChatNotifier::sendMessage(QString content)
{
    if (content.trimmed().isEmpty())
        co_return;
    if (!_state.session) {
        // Say why nothing was sent instead of dropping the message silently.
        change({.error = _lastSessionError.isEmpty() ? kNoSessionMessage : _lastSessionError});
        co_return;
    }
    QPointer<ChatNotifier> self(this);
    const QString sessionId = _state.session->id;

    Message userMessage;
    userMessage.id = millisecondId();
    userMessage.sessionId = sessionId;
    userMessage.content = content;
    userMessage.sender = MessageSender::User;
    userMessage.timestamp = Clock::instance().now();
    userMessage.status = MessageStatus::Completed;
    auto messages = _state.messages;
    messages.append(userMessage);
    // Shows the user's message before the request starts. QString() sets the streaming text to
    // empty, whereas leaving the field out would keep the old text.
    change({.messages = messages, .isStreaming = true, .currentStreamingText = QString()});

    const SendMessageStreamingParams params{sessionId, content, userId()};
    const auto stream = _sendMessageStreaming->call(params);
    // Shared with the handler, so the collected text lives as long as the stream can still
    // deliver.
    auto answer = std::make_shared<QString>();
    using R = core::Result<StreamEvent>;
    const std::function<void(const R &)> onResult = [self, sessionId, answer](const R &result) {
        if (self)
            self->handleStreamResult(result, sessionId, *answer);
    };
    const std::function<void(std::exception_ptr)> onError;
    const quint64 key = _nextStream++;
    core::EventStream<R>::Subscription subscription;
    auto task = core::forEach<R>(stream, onResult, onError, &subscription);
    // Only a subscription that is still active is worth keeping for the destructor to cancel.
    if (subscription.isActive())
        _streams.insert(key, subscription);
    co_await std::move(task);
    if (!self)
        co_return;
    _streams.remove(key);
    // Covers a stream that ends without a done, error or failure. The test matters: after an error
    // isStreaming is already false, and another change would wipe the error just set.
    if (_state.isStreaming)
        change({.isStreaming = false, .currentStreamingText = QString()});
}

void ChatNotifier::handleStreamResult(const core::Result<StreamEvent> &result, const QString &sessionId,
                                      QString &answer)
{
    if (result.isFailure()) {
        change({.isStreaming = false, .error = result.error().message(), .currentStreamingText = QString()});
        return;
    }
    // Phase and thinking events have empty handlers, so they neither alter the state nor signal.
    result.data().when(
        [&](const QString &, const QString &responseText, const std::optional<QString> &thinkingText,
            const std::optional<QString> &messageId) {
            Message assistant;
            // The backend's id is preferred; without one, the clock's milliseconds serve as id.
            assistant.id = messageId ? *messageId : millisecondId();
            assistant.sessionId = sessionId;
            assistant.content = responseText;
            assistant.sender = MessageSender::Assistant;
            assistant.timestamp = Clock::instance().now();
            assistant.thinkingContent = thinkingText;
            assistant.status = MessageStatus::Completed;
            auto messages = _state.messages;
            messages.append(assistant);
            // Adding the message and clearing the streaming text in one change keeps observers
            // from seeing the answer twice or not at all.
            change({.messages = messages, .isStreaming = false, .currentStreamingText = QString()});
        },
        [&](const QString &message, const std::optional<QString> &) {
            change({.isStreaming = false, .error = message, .currentStreamingText = QString()});
        },
        [](const AgentPhase &) {}, [](const QString &) {},
        [&](const QString &token, StreamTokenType) {
            // Tokens are pieces, not running totals: "Hel" followed by "lo" shows "Hel", then
            // "Hello".
            answer += token;
            change({.currentStreamingText = answer});
        });
}

} // namespace tovana::chatpackage

/*
 * Connects the chat notifier to QML. The getters read the notifier's current state on demand, and
 * refresh() answers each state change by updating the message list and signalling. User actions
 * travel the other way into the notifier, whose coroutines are detached, so start() and
 * sendMessage() do not wait for them to finish.
 */
#include "chat_screen_controller.h"

#include "chat_notifier.h"
#include "chat_providers.h"
#include "platform/detach.h"

#include <QLoggingCategory>

// Defined in chat_notifier.cpp at global scope; declared inside the namespace, it would name a
// different function.
Q_DECLARE_LOGGING_CATEGORY(lcPackageChat)

namespace tovana::chatpackage {

ChatScreenController::ChatScreenController(QObject *parent)
    : ChatScreenController(ProviderContainer::root().read(chatStateProvider), parent)
{
}

ChatScreenController::ChatScreenController(std::shared_ptr<ChatNotifier> notifier, QObject *parent)
    : QObject(parent)
    , _notifier(std::move(notifier))
{
    connect(_notifier.get(), &ChatNotifier::stateChanged, this, &ChatScreenController::refresh);
    // Connecting does not replay the present state, so the list is filled once by hand.
    refresh();
}

ChatScreenController::~ChatScreenController() = default;

bool ChatScreenController::isLoading() const
{
    return _notifier->state().isLoading;
}
bool ChatScreenController::isStreaming() const
{
    return _notifier->state().isStreaming;
}
bool ChatScreenController::hasError() const
{
    return _notifier->state().error.has_value();
}
QString ChatScreenController::error() const
{
    return _notifier->state().error.value_or(QString());
}
QString ChatScreenController::currentStreamingText() const
{
    return _notifier->state().currentStreamingText;
}
bool ChatScreenController::hasMessages() const
{
    return !_notifier->state().messages.isEmpty();
}
bool ChatScreenController::inputEnabled() const
{
    return !isLoading() && !isStreaming();
}

void ChatScreenController::setInputText(const QString &text)
{
    // Equal text emits nothing, which lets a two-way binding with the input field settle.
    if (_inputText == text)
        return;
    _inputText = text;
    Q_EMIT inputTextChanged();
}

void ChatScreenController::refresh()
{
    const auto &state = _notifier->state();
    // The list is updated before the signal, so handlers of stateChanged() find it matching the
    // state.
    _messages.update(state.messages, state.isStreaming, state.currentStreamingText);
    Q_EMIT stateChanged();
}

void ChatScreenController::start()
{
    if (_initialized)
        return;
    _initialized = true;
    Q_EMIT initializedChanged();
    detach(_notifier->initialize(), lcPackageChat());
}

void ChatScreenController::sendMessage()
{
    const auto text = _inputText.trimmed();
    if (text.isEmpty())
        return;
    // Read before the send, so the decision below rests on the state the send started from.
    const bool hasSession = _notifier->state().session.has_value();
    detach(_notifier->sendMessage(text), lcPackageChat());
    if (!hasSession)
        return;
    setInputText(QString());
    Q_EMIT scrollToEndRequested();
}

void ChatScreenController::clearError()
{
    _notifier->clearError();
}

} // namespace tovana::chatpackage

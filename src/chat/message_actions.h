#pragma once

#include "chat_display_messages_response.h"
#include "chat_service.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace tovana {

class AppServices;

class ChatConversation;
class ChatSessionContext;

// What the long-press sheet does with a bubble: copy, save or remove a
// bookmark, delete (faded out first, put back when the backend refuses),
// report an answer and rate a reply.
class MessageActions : public QObject
{
    Q_OBJECT
public:
    MessageActions(AppServices &services, ChatSessionContext &context, ChatConversation &conversation,
                   QObject *parent = nullptr);

    [[nodiscard]] static bool isAssistantMessage(const ChatDisplayMessagesResponse &bubble);
    [[nodiscard]] static std::optional<QString> messageCopyText(const ChatDisplayMessagesResponse &bubble);

    // The long-press sheet's entries for a bubble (reported to analytics).
    QVariantMap sheetFor(int index);
    // One entry of the sheet was chosen ("copy_text", "report_response",
    // "delete_message", "add_bookmark", "remove_bookmark"); deletion first
    // asks the page to confirm.
    void choose(quint64 bubbleId, const QString &action);
    // The page's answer to the deletion question.
    void confirmDelete(quint64 bubbleId, bool confirmed);
    void copy(const QString &text);
    QCoro::Task<> setSaved(int index, bool saved);
    // Fades the bubble out, removes it and asks the backend; a failed call
    // puts it back where it was.
    QCoro::Task<> deleteMessage(int index);
    void report(int index);
    // The report dialog closed; result "Success" marks the answer reported.
    void reportFinished(quint64 bubbleId, const QString &result);
    void rate(int index);

    static constexpr qint64 kDeleteFadeMs = 300;

Q_SIGNALS:
    void deleteConfirmationRequested(quint64 bubbleId);
    void reportRequested(const QString &assistantMessageId, quint64 bubbleId);
    void ratingRequested(quint64 bubbleId);
    void narrationVolumeRequested(double volume);

private:
    // An answer streamed in this visit has no backend id yet: it is read
    // from the newest page of the thread, then the popup opens.
    QCoro::Task<> _reportAfterLookup(quint64 bubbleId);
    void _openReport(const ChatDisplayMessagesResponse &bubble);

    AppServices &_services;
    ChatSessionContext &_context;
    ChatConversation &_conversation;
    ChatService _chatService;
};

} // namespace tovana

/*
 * Carries out the long-press actions on chat bubbles, from building the sheet to the backend calls
 * and the messages that report their outcome. The sheet hands out a bubble id, and a later choice
 * is turned back into a list index, since the list can change while the sheet is open. Saving,
 * deleting and looking up an answer are coroutines started detached; they copy what they need
 * before waiting and check afterwards that this object still exists. Reporting also mutes
 * narration and marks the chat page as left until the report is finished.
 */
#include "message_actions.h"
#include "chat_conversation.h"
#include "chat_home_logging.h"
#include "chat_session_context.h"
#include "chat_view_decisions.h"
#include "history_page.h"

#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "foundation/toast_hub.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/haptics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace tovana {

MessageActions::MessageActions(AppServices &services, ChatSessionContext &context, ChatConversation &conversation,
                               QObject *parent)
    : QObject(parent)
    , _services(services)
    , _context(context)
    , _conversation(conversation)
{
}

// The kind is judged by text alone, not by ids: a bubble with both texts, or with neither, counts
// as the user's.
bool MessageActions::isAssistantMessage(const ChatDisplayMessagesResponse &bubble)
{
    return !bubble.responseText.value_or(QString()).isEmpty() && bubble.messageText.value_or(QString()).isEmpty();
}

std::optional<QString> MessageActions::messageCopyText(const ChatDisplayMessagesResponse &bubble)
{
    // The first text that is not blank wins and is returned untrimmed. The full text is the last
    // resort, used when both the message and the response are blank.
    for (const auto &text : {bubble.messageText, bubble.responseText, bubble.fullText}) {
        if (text && !text->trimmed().isEmpty())
            return text;
    }
    return std::nullopt;
}

QVariantMap MessageActions::sheetFor(int index)
{
    // An empty map means there is no sheet to show; analytics and the haptic tick are skipped as
    // well.
    if (!_context.mounted() || index < 0 || index >= _conversation.size())
        return {};
    const auto &bubble = _conversation.at(index);
    const bool assistant = isAssistantMessage(bubble);
    const auto copyText = messageCopyText(bubble);
    _services.productAnalytics().track(u"message_long_pressed"_s,
                                       QVariantMap{{u"message_type"_s, assistant ? u"assistant"_s : u"user"_s},
                                                   {u"is_saved"_s, bubble.isSaved},
                                                   {u"can_report"_s, assistant},
                                                   {u"already_reported"_s, bubble.isReported},
                                                   {u"can_copy"_s, copyText.has_value()},
                                                   {u"source"_s, u"chat_home"_s}});
    Haptics::medium();
    // The id goes into the sheet instead of the index, because choose() may run after bubbles were
    // added or removed. Saving is barred while an earlier bookmark call for the same bubble is
    // still running.
    QVariantMap sheet{{u"bubbleId"_s, bubble.bubbleId},
                      {u"canCopy"_s, copyText.has_value()},
                      {u"copyText"_s, copyText.value_or(QString())},
                      {u"canReport"_s, assistant},
                      {u"isReported"_s, bubble.isReported},
                      {u"canSave"_s, !bubble.isSaving},
                      {u"isSaved"_s, bubble.isSaved}};
    // The sheet's rows come from the one place that builds them.
    sheet.insert(u"entries"_s, ChatViewDecisions::messageMenuEntries(sheet));
    return sheet;
}

// A bubble that has disappeared since the sheet opened makes this do nothing. An action outside
// the known names is still tracked but has no other effect.
void MessageActions::choose(quint64 bubbleId, const QString &action)
{
    const int index = _conversation.indexOf(bubbleId);
    if (!_context.mounted() || index < 0)
        return;
    const auto bubble = _conversation.at(index);
    const bool assistant = isAssistantMessage(bubble);
    // Choosing the report entry logs the bubble as an assistant message even if its texts would
    // classify it otherwise.
    _services.productAnalytics().track(
        u"message_action_selected"_s,
        QVariantMap{{u"action"_s, action},
                    {u"message_type"_s, assistant || action == u"report_response"_s ? u"assistant"_s : u"user"_s},
                    {u"source"_s, u"chat_home"_s}});
    if (action == u"copy_text"_s) {
        if (const auto text = messageCopyText(bubble))
            copy(*text);
    } else if (action == u"report_response"_s) {
        report(index);
    } else if (action == u"delete_message"_s) {
        // Nothing is deleted yet: the page asks the person and returns the answer through
        // confirmDelete().
        Q_EMIT deleteConfirmationRequested(bubbleId);
    } else if (action == u"add_bookmark"_s || action == u"remove_bookmark"_s) {
        // The opposite of what the sheet showed, whatever the entry's name.
        detach(setSaved(index, !bubble.isSaved), lcChatHome());
    }
}

void MessageActions::confirmDelete(quint64 bubbleId, bool confirmed)
{
    // The id is looked up again because the question may have stayed open while the list changed.
    const int index = _conversation.indexOf(bubbleId);
    if (confirmed && _context.mounted() && index >= 0)
        detach(deleteMessage(index), lcChatHome());
}

void MessageActions::copy(const QString &text)
{
    // Headless runs have no clipboard.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text);
    // The confirmation and the event follow even when there was no clipboard to write to.
    _services.toastHub().showSnackBar(u"Message copied to clipboard"_s, ToastHub::Type::Success);
    _services.productAnalytics().track(u"message_copied"_s,
                                       QVariantMap{{u"source"_s, u"chat_home"_s}, {u"screen"_s, u"chat_home"_s}});
}

QCoro::Task<> MessageActions::setSaved(int index, bool saved)
{
    // This object can be destroyed while the coroutine waits. Members may be touched after a
    // co_await only once this pointer has been checked.
    QPointer<MessageActions> self(this);
    if (!_context.mounted() || index < 0 || index >= _conversation.size())
        co_return;
    // A copy, not a reference: the list may be altered during the waits below, and the id is what
    // finds the bubble again afterwards.
    const auto bubble = _conversation.at(index);
    const auto id = bubble.bubbleId;
    // The session is taken from the bubble, then from the current context, then from the page
    // arguments; the first one that is not empty is used.
    QString session = bubble.sessionId.value_or(QString());
    if (session.isEmpty())
        session = _context.sessionId();
    if (session.isEmpty())
        session = _context.arguments().sessionId;
    if (session.isEmpty()) {
        _services.toastHub().showToast(u"Unable to determine session for bookmark"_s, ToastHub::Type::Error);
        co_return;
    }
    const bool assistant = isAssistantMessage(bubble);
    // The two kinds of message have separate ids, and an empty one counts as missing so that it is
    // not sent as an identifier.
    std::optional<QString> identifier = assistant ? bubble.assistantMessageId : bubble.messageId;
    if (identifier && identifier->isEmpty())
        identifier.reset();
    // Either an id or a timestamp is enough to point the backend at the message; only when both
    // are missing is there nothing to send.
    if (!identifier && !bubble.timestamp) {
        _services.toastHub().showToast(u"Message details missing; try again later"_s, ToastHub::Type::Error);
        co_return;
    }
    // The stored token is reloaded only when the context holds none, so the usual case goes on
    // without this wait.
    if (_context.authToken().isEmpty()) {
        const auto stored = co_await _context.reloadAuthToken();
        if (!self)
            co_return;
        if (stored.isEmpty()) {
            _services.toastHub().showToast(u"Please re-authenticate to save messages"_s, ToastHub::Type::Warning);
            co_return;
        }
    }
    // Set only after the checks above have passed, so a refused request does not leave the bubble
    // marked busy. While it is set, sheetFor() reports that the bubble cannot be saved.
    _conversation.update(index, [](ChatDisplayMessagesResponse &b) { b.isSaving = true; });
    try {
        auto call = _chatService.updateMessageSaveState(this, assistant, identifier, saved, session, bubble.timestamp,
                                                        _context.authToken());
        co_await std::move(call);
        if (!self || !_context.mounted())
            co_return;
        // The index is looked up afresh, since bubbles may have been added or removed while the
        // request ran.
        _conversation.update(_conversation.indexOf(id), [&](ChatDisplayMessagesResponse &b) {
            b.isSaved = saved;
            b.isSaving = false;
        });
        _services.toastHub().showSnackBar(saved ? u"Message saved to bookmarks"_s : u"Bookmark removed"_s,
                                          ToastHub::Type::Success);
        _services.productAnalytics().track(saved ? u"chat_message_saved"_s : u"chat_message_unsaved"_s,
                                           QVariantMap{{u"session_id"_s, session},
                                                       {u"message_type"_s, assistant ? u"assistant"_s : u"user"_s},
                                                       {u"message_id"_s, identifier.value_or(QString())},
                                                       {u"identified_by_timestamp"_s, !identifier && bubble.timestamp},
                                                       {u"source"_s, u"chat_home"_s}});
    } catch (const std::exception &e) {
        if (!self || !_context.mounted())
            co_return;
        // The saved flag was not changed ahead of the reply, so a failure has only the busy flag
        // to undo.
        _conversation.update(_conversation.indexOf(id), [](ChatDisplayMessagesResponse &b) { b.isSaving = false; });
        qCWarning(lcChatHome).noquote() << u"❌ Failed to toggle bookmark: "_s + QString::fromUtf8(e.what());
        _services.toastHub().showToast(saved ? u"Failed to save message"_s : u"Failed to remove bookmark"_s,
                                       ToastHub::Type::Error);
    }
}

// The bubble disappears before the backend has answered, and the catch block restores it on
// failure. The checks come first so that a request that cannot be sent does not start the fade.
QCoro::Task<> MessageActions::deleteMessage(int index)
{
    QPointer<MessageActions> self(this);
    if (index < 0 || index >= _conversation.size()) {
        qCWarning(lcChatHome) << "Delete: index out of range" << index;
        co_return;
    }
    const QString session = _context.arguments().sessionId;
    if (session.isEmpty()) {
        qCWarning(lcChatHome) << "⚠️ Cannot delete message without session id";
        _services.toastHub().showToast(u"Unable to delete message"_s, ToastHub::Type::Error);
        co_return;
    }
    if (_context.authToken().isEmpty()) {
        qCWarning(lcChatHome) << "⚠️ Cannot delete message without auth token";
        _services.toastHub().showToast(u"Unable to delete message"_s, ToastHub::Type::Error);
        co_return;
    }
    // This copy supplies the id for the lookup after the fade, and is what gets restored if the
    // bubble has left the list by then.
    const auto bubble = _conversation.at(index);
    std::optional<QString> identifier;
    QString sender;
    // Here the ids decide the sender, unlike in isAssistantMessage(): a non-empty assistant id
    // means the assistant. A user message may go out with no id at all, leaving the timestamp to
    // identify it.
    if (!bubble.assistantMessageId.value_or(QString()).isEmpty()) {
        identifier = bubble.assistantMessageId;
        sender = u"assistant"_s;
    } else {
        if (!bubble.messageId.value_or(QString()).isEmpty())
            identifier = bubble.messageId;
        sender = u"user"_s;
    }
    // The backend call gets seconds. A missing time is replaced by the current clock in
    // milliseconds, and a value above the threshold is divided by 1000, as in 1700000000000
    // becoming 1700000000.
    double time = bubble.timestamp.value_or(double(_services.clock().nowMs()));
    if (time > ChatDisplayMessagesResponse::kMillisecondsThreshold)
        time /= 1000.0;

    _conversation.update(index, [](ChatDisplayMessagesResponse &b) { b.isDeleting = true; });
    // The bubble stays in the list, flagged as deleting, for the 300 ms of the fade; removing it
    // at once would leave nothing to animate.
    co_await _services.clock().sleep(kDeleteFadeMs);
    if (!self)
        co_return;
    // The bubble may have moved during the fade. Its present position and contents are kept for a
    // rollback, so changes made in those 300 ms are not lost; if it is already gone, the original
    // index and copy serve instead.
    int removedAt = _conversation.indexOf(bubble.bubbleId);
    ChatDisplayMessagesResponse removed = bubble;
    if (removedAt >= 0) {
        removed = _conversation.at(removedAt);
        _conversation.removeAt(removedAt);
    } else {
        removedAt = index;
    }
    try {
        auto call = _chatService.deleteMessage(identifier, sender, session, _context.authToken(), time);
        const bool ok = co_await std::move(call);
        // A plain refusal is turned into an exception so that it takes the same rollback path as a
        // failed request.
        if (!ok)
            throw std::runtime_error("Delete API returned unsuccessful status");
        if (!self)
            co_return;
        // Dropped only after success, because until then the bubble may return under the same id.
        _conversation.forgetPhases(bubble.bubbleId);
        _services.productAnalytics().track(
            u"message_deleted"_s,
            QVariantMap{{u"message_index"_s, index}, {u"message_type"_s, sender}, {u"session_id"_s, session}});
        _services.toastHub().showSnackBar(u"Message deleted"_s, ToastHub::Type::Success);
    } catch (const std::exception &e) {
        // Logging uses no member, so it can come before the check that this object still exists.
        qCWarning(lcChatHome).noquote() << u"❌ Error deleting message: "_s + QString::fromUtf8(e.what());
        if (!self)
            co_return;
        // Without this the restored bubble would come back still marked as being deleted.
        removed.isDeleting = false;
        _conversation.insert(removedAt, removed);
        _services.toastHub().showToast(u"Failed to delete message"_s, ToastHub::Type::Error);
    }
}

void MessageActions::report(int index)
{
    // An answer already reported is ignored, so the dialog does not open for it a second time.
    if (index < 0 || index >= _conversation.size() || _conversation.at(index).isReported)
        return;
    const auto &bubble = _conversation.at(index);
    // The report needs the backend's id. Without one the lookup runs first and opens the dialog
    // itself when it finds a match.
    if (bubble.assistantMessageId.value_or(QString()).isEmpty()) {
        detach(_reportAfterLookup(bubble.bubbleId), lcChatHome());
        return;
    }
    _openReport(bubble);
}

// The assistant id must be present, since it is dereferenced unchecked; both callers make sure of
// that. Leaving the chat page also keeps NarrationCoordinator from starting new answers until
// reportFinished() restores the state.
void MessageActions::_openReport(const ChatDisplayMessagesResponse &bubble)
{
    _context.setOnChatPage(false);
    Q_EMIT narrationVolumeRequested(0.0);
    Q_EMIT reportRequested(*bubble.assistantMessageId, bubble.bubbleId);
}

QCoro::Task<> MessageActions::_reportAfterLookup(quint64 bubbleId)
{
    QPointer<MessageActions> self(this);
    int index = _conversation.indexOf(bubbleId);
    if (index < 0)
        co_return;
    // The answer is matched by its trimmed text, the only link between this bubble and the stored
    // one. An empty answer would match nothing useful, so no request is made and the person is
    // told it cannot be reported.
    const auto answer = _conversation.at(index).responseText.value_or(QString()).trimmed();
    std::optional<QString> found;
    if (!answer.isEmpty()) {
        try {
            auto request = _chatService.getConversationThread(this, _context.authToken(), std::nullopt);
            const auto page = co_await std::move(request);
            if (!self)
                co_return;
            // The newest stored answer with these words is the one on screen.
            const auto stored = HistoryPage::bubblesOf(page);
            // The list is sorted oldest first, so walking it backwards meets the latest match
            // first: of two stored answers "Yes", the later one supplies the id.
            for (auto it = stored.crbegin(); it != stored.crend(); ++it) {
                if (!it->assistantMessageId.value_or(QString()).isEmpty()
                    && it->responseText.value_or(QString()).trimmed() == answer) {
                    found = it->assistantMessageId;
                    break;
                }
            }
        } catch (const std::exception &e) {
            // A failed request is not reported here; the id stays unset and the common branch
            // below shows the error.
            qCWarning(lcChatHome).noquote() << u"Answer id lookup failed: "_s + QString::fromUtf8(e.what());
            if (!self)
                co_return;
        }
    }
    // During the wait the bubble may have been deleted or reported by another route; either one
    // ends the lookup silently.
    index = _conversation.indexOf(bubbleId);
    if (index < 0 || _conversation.at(index).isReported)
        co_return;
    if (!found) {
        qCWarning(lcChatHome) << "⚠️ Unable to report message without assistant id";
        _services.toastHub().showToast(u"Unable to report this response right now"_s, ToastHub::Type::Error);
        co_return;
    }
    // Storing the id satisfies what _openReport() requires and lets a later report of this bubble
    // skip the lookup.
    _conversation.updateInPlace(bubbleId, [&](ChatDisplayMessagesResponse &b) { b.assistantMessageId = found; });
    _openReport(_conversation.at(_conversation.indexOf(bubbleId)));
}

void MessageActions::reportFinished(quint64 bubbleId, const QString &result)
{
    const int index = _conversation.indexOf(bubbleId);
    if (result == u"Success"_s && index >= 0)
        _conversation.update(index, [](ChatDisplayMessagesResponse &b) { b.isReported = true; });
    // Undoes what _openReport() did for whatever result arrives, and even if the bubble is gone;
    // otherwise the chat would stay muted and count as left.
    _context.setOnChatPage(true);
    Q_EMIT narrationVolumeRequested(3.0);
}

void MessageActions::rate(int index)
{
    // The rating itself is left to whoever handles the signal; an index outside the list is
    // ignored.
    if (index >= 0 && index < _conversation.size())
        Q_EMIT ratingRequested(_conversation.at(index).bubbleId);
}

} // namespace tovana

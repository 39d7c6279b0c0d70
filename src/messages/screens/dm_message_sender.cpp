/*
 * Carries a person's new text, edit or reaction from the composer to the thread and the backend.
 * send() picks one of three paths: saving an edit, sending to a live channel, or adding a message
 * to the local conversation alone. The paths that call the backend show their result in the
 * DmThread first, then wait for the answer and settle or undo that row by its message id.
 * `_sending` spans a live text send or an edit, while reactions run outside it. After a wait, each
 * coroutine checks that the sender and the conversation are still there before it touches either.
 */
#include "dm_message_sender.h"

#include "dm_composer.h"
#include "dm_thread.h"
#include "dm_thread_rules.h"
#include "dm_thread_sync.h"

#include "foundation/app_services.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "messages/dm_service.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tovana {

// The context, thread and composer are held by reference and not owned, so they must outlive this
// object.
DmMessageSender::DmMessageSender(DmConversationContext &context, DmThread &thread, DmComposer &composer,
                                 QObject *parent)
    : QObject(parent)
    , _ctx(context)
    , _thread(thread)
    , _composer(composer)
{
}

void DmMessageSender::send()
{
    const auto text = _composer.text().trimmed();
    // A QCoro task runs at once up to its first wait, and both coroutines below set `_sending`
    // before they wait, so a second press during the call ends here.
    if (text.isEmpty() || _sending)
        return;
    // Tested before the live channel: in edit mode the composer's text belongs to a message
    // already held and must not go out as a new one.
    if (_composer.editing()) {
        detach(_saveEdit(text), lcDmConversation());
        return;
    }
    if (_ctx.live()) {
        detach(_sendLive(text), lcDmConversation());
        return;
    }
    if (_ctx.local)
        _sendLocal(text);
    // Without a channel there is nowhere to send to; the input is closed.
}

// Takes the text by value, because send() returns at the first wait and its own copy is gone when
// the answer comes.
QCoro::Task<> DmMessageSender::_sendLive(QString text)
{
    QPointer self(this);
    _setSending(true);
    _composer.setText(QString());
    DMMessage pending;
    // The counter keeps placeholders of this sender apart (pending-1, then pending-2), so the
    // answer finds its own row by id even if other messages were appended during the wait.
    pending.messageId = u"pending-%1"_s.arg(++_nextPending);
    pending.channelId = _ctx.channelId;
    pending.senderId = _ctx.myUserId;
    pending.content = text;
    pending.createdAt = _ctx.services.clock().now();
    pending.status = DMMessageStatus::sending;
    _thread.append(pending);
    Q_EMIT scrollToEndRequested();

    // The answer is first sorted into these three and acted on further down. Being signed out
    // leaves them all at their defaults, so the row goes and the plain failure text shows.
    std::optional<DMMessage> sent;
    QString side;
    bool gone = false;
    auto call = _ctx.dm.sendMessage(_ctx.channelId, text);
    const auto response = co_await std::move(call);
    // `self` has to be tested first: `_ctx` is reached through `this`, which may have been
    // destroyed during the wait.
    if (!self || !_ctx.open)
        co_return;
    if (response.reason() != ApiError::Reason::SignedOut) {
        if (response.isSuccess() && response.data()) {
            sent = *response.data();
        } else {
            qCWarning(lcDmConversation).noquote()
                << u"Error sending message: "_s + response.errorMessage().value_or(u"Unknown error"_s);
            side = DmThreadSync::outageText(response.failureKind(), response.offline());
            gone = response.failureKind() == ApiError::Kind::NotFound;
        }
    } else {
        qCWarning(lcDmConversation) << "Error sending message: no token";
    }
    if (sent) {
        // If the backend's message reached the thread another way first, replace() drops the
        // placeholder and updates the held row, so one row remains.
        _thread.replace(pending.messageId, *sent);
        _ctx.services.productAnalytics().track(u"dm_message_sent"_s,
                                               {{u"contact_name"_s, _ctx.contactName}, {u"is_live"_s, true}});
    } else {
        _thread.remove(pending.messageId);
        // The words are not lost: back in the input unless a new text is there.
        if (_composer.text().isEmpty())
            _composer.setText(text);
        // A vanished conversation is told by its own signal in place of the error text. `_sending`
        // is cleared before it, so whoever handles the signal finds the sender idle.
        if (gone) {
            _setSending(false);
            Q_EMIT conversationGone();
            co_return;
        }
        // Whose fault it was when nothing answered; the plain failure otherwise.
        Q_EMIT errorRaised(side.isEmpty() ? kSendFailed : kSendFailed + u": "_s + side + u'.');
    }
    _setSending(false);
}

// Nothing is awaited here, so `_sending` is not touched and no sending status is set; the row is
// final as appended, with an id made from the clock's milliseconds.
void DmMessageSender::_sendLocal(const QString &text)
{
    _composer.setText(QString());
    DMMessage message;
    const auto now = _ctx.services.clock().now();
    message.messageId = QString::number(now.toMSecsSinceEpoch());
    message.senderId = _ctx.myUserId;
    message.content = text;
    message.createdAt = now;
    _thread.append(message);
    Q_EMIT scrollToEndRequested();
    _ctx.services.productAnalytics().track(u"dm_message_sent"_s,
                                           {{u"contact_name"_s, _ctx.contactName}, {u"is_live"_s, false}});
}

QCoro::Task<> DmMessageSender::_saveEdit(QString text)
{
    QPointer self(this);
    if (!_composer.editing())
        co_return;
    // Copied out before cancelEdit() ends the edit: the call and a rollback after the wait still
    // need them, when the composer may hold something else.
    const auto messageId = _composer.editingMessageId();
    const auto before = _composer.contentBeforeEdit();
    const auto editedBefore = _composer.editedAtBeforeEdit();
    const auto editedBeforeText = _composer.editedAtBeforeEditText();
    const auto *held = _thread.find(messageId);
    // With the message gone, the text unchanged or the channel no longer live, edit mode simply
    // ends, with no call and no error.
    if (!held || text == before || !_ctx.live()) {
        _composer.cancelEdit();
        co_return;
    }
    // `held` points into the thread's list and is not used past this replace; later steps look the
    // message up again by id.
    _thread.replace(messageId, held->copyWith(text, _ctx.services.clock().now()));
    _composer.cancelEdit();
    _setSending(true);

    // Passes the edited time as it was before this edit, not the one just shown, since the backend
    // compares it with what it holds.
    auto call = _ctx.dm.editMessage(_ctx.channelId, text, editedBeforeText, messageId);
    const auto response = co_await std::move(call);
    if (!self || !_ctx.open)
        co_return;
    if (response.reason() == ApiError::Reason::SignedOut) {
        qCWarning(lcDmConversation) << "Error editing message: No auth token";
        _rollbackEdit(messageId, before, editedBefore, editedBeforeText);
        Q_EMIT errorRaised(kEditFailed);
        _setSending(false);
        co_return;
    }
    if (!response.isSuccess() || !response.data()) {
        _rollbackEdit(messageId, before, editedBefore, editedBeforeText);
        // The backend's own refusal ("edited in the meantime") is its to
        // word; a call that got no answer names the side that failed.
        const auto side = DmThreadSync::outageText(response.failureKind(), response.offline());
        Q_EMIT errorRaised(side.isEmpty() ? response.errorMessage().value_or(kEditFailed)
                                          : kEditFailed + u": "_s + side + u'.');
        _setSending(false);
        co_return;
    }
    // The answer is laid over the row as it is now, so reactions that arrived during the wait
    // stay. The time's text is taken only together with a time, which keeps the two in step.
    if (const auto *current = _thread.find(messageId)) {
        const auto &answer = *response.data();
        auto edited = current->copyWith(answer.content, answer.editedAt);
        if (answer.editedAt)
            edited.editedAtText = answer.editedAtText;
        _thread.replace(messageId, edited);
    }
    _ctx.services.productAnalytics().track(u"dm_message_edited"_s,
                                           {{u"contact_name"_s, _ctx.contactName}, {u"message_id"_s, messageId}});
    _setSending(false);
}

// Puts back the content and the edit marks only; whatever else changed on the row in the meantime
// is kept. A message removed during the wait stays removed.
void DmMessageSender::_rollbackEdit(const QString &messageId, const QString &content,
                                    const std::optional<QDateTime> &editedAt,
                                    const std::optional<QString> &editedAtText)
{
    const auto *held = _thread.find(messageId);
    if (!held)
        return;
    auto restored = *held;
    restored.content = content;
    // Assigned directly rather than through copyWith(), so that an absent time clears the mark on
    // a message that had not been edited before.
    restored.editedAt = editedAt;
    restored.editedAtText = editedAt ? editedAtText : std::nullopt;
    _thread.replace(messageId, restored);
}

void DmMessageSender::toggleReaction(const QString &messageId, const QString &emoji)
{
    detach(_toggleReaction(messageId, emoji), lcDmConversation());
}

QCoro::Task<> DmMessageSender::_toggleReaction(QString messageId, QString emoji)
{
    QPointer self(this);
    const auto *held = _thread.find(messageId);
    if (!held || !_ctx.live())
        co_return;
    const auto userId = _ctx.myUserId;
    const auto existing = held->getReaction(emoji);
    // Decided once, before the early update: that update flips the membership, so asking again
    // after the wait would give the opposite answer.
    const bool removing = existing && existing->userIds.contains(userId);
    // Starts from the row's reactions at the moment of the call, not from a saved list, so other
    // people's reactions arriving during the wait survive an undo. With u2 on the emoji, adding u1
    // gives u2, u1, and the undo takes off u1 alone.
    const auto apply = [this, &messageId, &emoji, &userId](bool remove) {
        if (const auto *current = _thread.find(messageId)) {
            const auto reactions = current->reactions.value_or(QList<MessageReaction>());
            _thread.replace(messageId,
                            current->copyWith(std::nullopt, std::nullopt,
                                              DmThreadRules::updateReactions(reactions, emoji, userId, remove)));
        }
    };

    // Shown at once; undone when the backend did not take it.
    apply(removing);
    auto call = removing ? _ctx.dm.removeReaction(_ctx.channelId, emoji, messageId)
                         : _ctx.dm.addReaction(_ctx.channelId, emoji, messageId);
    const auto response = co_await std::move(call);
    if (!self || !_ctx.open)
        co_return;
    if (response.reason() == ApiError::Reason::SignedOut) {
        // Nothing was sent for nobody: the reaction is simply not there.
        apply(!removing);
        co_return;
    }
    if (!response.isSuccess()) {
        qCWarning(lcDmConversation).noquote()
            << u"Error toggling reaction: "_s + response.errorMessage().value_or(u"Unknown error"_s);
        apply(!removing);
        Q_EMIT errorRaised(kReactionFailed);
        co_return;
    }
    _ctx.services.productAnalytics().track(removing ? u"dm_reaction_removed"_s : u"dm_reaction_added"_s,
                                           {{u"emoji"_s, emoji}, {u"message_id"_s, messageId}});
}

void DmMessageSender::_setSending(bool sending)
{
    if (_sending == sending)
        return;
    _sending = sending;
    Q_EMIT sendingChanged();
}

} // namespace tovana

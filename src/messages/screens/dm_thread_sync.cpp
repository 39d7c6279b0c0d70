/*
 * Fills the thread with a conversation's messages and keeps it in step with the backend. start()
 * takes one of three ways: sample messages, the live path for a known channel, or a lookup that
 * ends in the live path. The live path reads a page of messages and then attaches the socket
 * handlers, which change the thread directly and ask for a catch-up read where an event alone is
 * not enough. The context is held by reference, so its open flag is read again after a wait, and
 * _loaded holds catch-up reads back until a first page is in.
 */
#include "dm_thread_sync.h"

#include "directcall/call_service.h"

#include "dm_message_cards.h"
#include "dm_thread.h"

#include "foundation/app_services.h"
#include "foundation/auth_bridge.h"
#include "foundation/preferences.h"
#include "foundation/token_provider.h"
#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "messages/structured_message.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcDmConversation, "tovana.messages.conversation")

DmThreadSync::DmThreadSync(DmConversationContext &context, DmThread &thread, DmConversationCards *cards,
                           QObject *parent)
    : QObject(parent)
    , _ctx(context)
    , _thread(thread)
    , _cards(cards)
{
    // Each reported id lands in the context, where _isMember and the own-message checks in _listen
    // read it afresh at every event.
    AuthBridgeEvents::followPerson(this, [this](const QString &id) { _ctx.myUserId = id; });
}

// The tasks are detached, so start() returns before a live conversation is ready; progress shows
// through the signals. The local branch finishes before returning, and neither attaches the socket
// handlers nor sets _loaded.
void DmThreadSync::start()
{
    if (_ctx.local) {
        _ctx.myUserId = kLocalMe;
        _loadSamples();
        Q_EMIT conversationKnown();
        _setLoading(false);
        return;
    }
    // The ARN decides whether the channel is known, not the channel id. _resolveChannel fills
    // both, so a later retry() comes through its own ARN branch and reloads the messages without a
    // second lookup.
    if (_ctx.channelArn) {
        detach(_startLive(), lcDmConversation());
        return;
    }
    detach(_resolveChannel(), lcDmConversation());
}

void DmThreadSync::retry()
{
    // A conversation the backend no longer has does not come back.
    if (_channelState != ChannelState::failed || _gone)
        return;
    // Going back to ready first matters for a repeated failure: _setChannelState drops an
    // unchanged state and text, so without this step the same error twice would raise no second
    // signal.
    if (_ctx.channelArn) {
        // The channel is known; its messages failed to load.
        _setChannelState(ChannelState::ready);
        _setLoading(true);
        detach(_startLive(), lcDmConversation());
        return;
    }
    detach(_resolveChannel(), lcDmConversation());
}

QString DmThreadSync::outageText(ApiError::Kind kind, bool offline)
{
    if (offline)
        return u"this device is offline"_s;
    // The kinds are spelled out without a default, so a compiler that warns about switches can
    // point at a kind added later. The last group falls through to the empty text, which
    // failureText turns into a refusal.
    switch (kind) {
    case ApiError::Kind::Connection:
    case ApiError::Kind::Timeout:
    case ApiError::Kind::Protocol:
    case ApiError::Kind::Client:
        return u"the messaging service isn't answering"_s;
    case ApiError::Kind::Server:
    case ApiError::Kind::Format:
    case ApiError::Kind::Unexpected:
        return u"the messaging service ran into a problem"_s;
    case ApiError::Kind::Status: // a conflict, a limit: the backend's own word
    case ApiError::Kind::BadRequest:
    case ApiError::Kind::Unauthorized:
    case ApiError::Kind::Forbidden:
    case ApiError::Kind::NotFound:
        break;
    }
    return {};
}

// Offline wins over the kind, since the device's own connection explains any failure. Otherwise
// the kinds with a sentence of their own come first and the rest are put together: Timeout gives
// "Couldn't load this conversation: the messaging service isn't answering. Try again in a
// moment.", while BadRequest has no outage text and reads "the messaging service refused it".
QString DmThreadSync::failureText(ApiError::Kind kind, bool offline)
{
    if (offline)
        return u"Couldn't load this conversation: this device is offline. Check your internet connection."_s;
    switch (kind) {
    case ApiError::Kind::NotFound:
        return kGone;
    case ApiError::Kind::Forbidden:
        return u"You're not in this conversation anymore."_s;
    case ApiError::Kind::Unauthorized:
        return u"Couldn't load this conversation: your session has ended. Sign in again."_s;
    default:
        break;
    }
    const auto side = outageText(kind, offline);
    return u"Couldn't load this conversation: "_s + (side.isEmpty() ? u"the messaging service refused it"_s : side)
           + u". Try again in a moment."_s;
}

QCoro::Task<> DmThreadSync::_resolveChannel()
{
    // The object can be destroyed while a coroutine waits. The guarded pointer lives in the
    // coroutine's frame, so it can be tested after the wait before any member is touched.
    QPointer self(this);
    // The lookup needs exactly one other person, so a group without a channel, or a conversation
    // without that id, fails here before any request is made.
    if (_ctx.isGroup || _ctx.otherUserId.isEmpty()) {
        _setChannelState(ChannelState::failed, kNoChannel);
        _setLoading(false);
        co_return;
    }
    _setChannelState(ChannelState::resolving);
    auto call = _ctx.dm.getOrCreateDirectChannel(_ctx.otherUserId);
    const auto response = co_await std::move(call);
    if (!self || !_ctx.open)
        co_return;
    if (response.reason() == ApiError::Reason::SignedOut) {
        _setChannelState(ChannelState::failed, kCouldNotOpen);
        _setLoading(false);
        co_return;
    }
    if (!response.isSuccess() || !response.data()) {
        qCWarning(lcDmConversation).noquote()
            << u"DM_CHAT: No channel with the other person: "_s + response.errorMessage().value_or(u"Unknown error"_s);
        _setChannelState(ChannelState::failed, failureText(response.failureKind(), response.offline()));
        _setLoading(false);
        co_return;
    }
    // The channel's ids must be in the context before the state turns ready, because listeners may
    // act on the signal and _startLive reads the channel id for its requests.
    _ctx.channel = *response.data();
    _ctx.channelId = _ctx.channel.channelId;
    _ctx.channelArn = _ctx.channel.channelArn;
    _setChannelState(ChannelState::ready);
    co_await _startLive();
}

QCoro::Task<> DmThreadSync::_startLive()
{
    QPointer self(this);
    auto userCall = _ctx.services.preferences().getUserId();
    const auto userId = co_await std::move(userCall);
    if (!self || !_ctx.open)
        co_return;
    // A missing stored id becomes an empty string. _isMember refuses an empty sender before
    // comparing it with this one, so two empty ids do not count as a match.
    _ctx.myUserId = userId.value_or(QString());
    Q_EMIT conversationKnown();

    auto signedInCall = _ctx.services.tokenProvider().hasStoredToken();
    const bool signedIn = co_await std::move(signedInCall);
    if (!self || !_ctx.open)
        co_return;
    // Without a token no messages are read and the socket is not asked to connect, but the
    // handlers are attached and the loading state ends.
    if (!signedIn) {
        qCInfo(lcDmConversation) << "DM_WS: No token available, cannot connect WebSocket";
        _listen();
        _setLoading(false);
        co_return;
    }
    // The record loads beside the messages rather than before them, so a slow answer does not hold
    // up the thread. Until it arrives _isMember works with what the context already has.
    detach(_loadChannelRecord(), lcDmConversation());
    co_await _load();
    if (!self || !_ctx.open)
        co_return;
    // On a first run the handlers come after the page, so a live message is not appended first and
    // then lost to the reset in _load. This line is also reached when _load failed, since that
    // reports through the channel state; _loaded is then false and _scheduleCatchUp does nothing.
    _listen();
    if (_ctx.socket) {
        qCInfo(lcDmConversation).noquote() << u"DM_WS: Connecting WebSocket for channel "_s + _ctx.channelId;
        QPointer socket(_ctx.socket);
        auto connecting = socket->connectSignedIn();
        // Nothing after this wait touches a member, so the object is not checked again.
        const bool connected = co_await std::move(connecting);
        qCInfo(lcDmConversation).noquote()
            << u"DM_WS: WebSocket connect result: "_s + (connected ? u"true"_s : u"false"_s);
    }
}

QCoro::Task<> DmThreadSync::_load()
{
    QPointer self(this);
    auto call = _ctx.dm.getMessages(_ctx.channelId);
    auto response = co_await std::move(call);
    if (!self || !_ctx.open)
        co_return;
    if (!response.isSuccess() || !response.data()) {
        qCWarning(lcDmConversation).noquote()
            << u"Error loading messages: "_s + response.errorMessage().value_or(u"Unknown error"_s);
        // A failure is no empty conversation.
        if (response.failureKind() == ApiError::Kind::NotFound) {
            conversationGone();
            co_return;
        }
        _setChannelState(ChannelState::failed, failureText(response.failureKind(), response.offline()));
        _setLoading(false);
        co_return;
    }
    auto messages = std::move(*response.data()).messages;
    // The backend's page comes newest first, while the thread keeps the oldest first and appends
    // new messages at the end.
    std::reverse(messages.begin(), messages.end());
    // The cards must see the messages before the next step moves the list into the thread.
    if (_cards)
        _cards->noteMessages(messages);
    _thread.reset(std::move(messages));
    _loaded = true;
    _setLoading(false);
    Q_EMIT scrollToEndRequested();
}

// Also for callers outside this class, and harmless to repeat. Setting _gone makes retry() refuse,
// and clearing _loaded together with stopping the timer keeps new catch-up reads from starting.
void DmThreadSync::conversationGone()
{
    if (_gone)
        return;
    _gone = true;
    _loaded = false;
    if (_catchUpTimer)
        _catchUpTimer->stop();
    _thread.reset({});
    _setLoading(false);
    _setChannelState(ChannelState::failed, kGone);
}

// Every reason for a read comes through here and ends in one of four ways: ignored before the
// first page, noted for after the running read, covered by a timer already waiting, or started now
// or later.
void DmThreadSync::_scheduleCatchUp()
{
    if (!_loaded || !_ctx.open)
        return;
    if (_catchingUp) {
        _catchUpAgain = true;
        return;
    }
    if (_catchUpTimer && _catchUpTimer->isActive())
        return;
    const auto now = _ctx.services.clock().nowMs();
    // A negative last time means no read has started yet, so there is no wait. With the last read
    // started at 10000 ms, a reason at 10300 waits 10000 + 1000 - 10300 = 700 ms, and one at 11200
    // gives -200 and reads at once.
    const auto wait = _lastCatchUpAtMs < 0 ? 0 : _lastCatchUpAtMs + kCatchUpSpacingMs - now;
    if (wait <= 0) {
        detach(_catchUp(), lcDmConversation());
        return;
    }
    if (!_catchUpTimer) {
        _catchUpTimer = _ctx.services.clock().createTimer(this);
        _catchUpTimer->setSingleShot(true);
        // The conditions are tested again because the page may have closed, or a read may have
        // begun, since the timer was set.
        connect(_catchUpTimer, &ClockTimer::timeout, this, [this] {
            if (!_ctx.open)
                return;
            if (_catchingUp)
                _catchUpAgain = true;
            else
                detach(_catchUp(), lcDmConversation());
        });
    }
    _catchUpTimer->start(wait);
}

QCoro::Task<> DmThreadSync::_catchUp()
{
    QPointer self(this);
    // QCoro tasks run at once up to their first suspension, so this flag is already set when
    // detach() returns and the next reason is noted instead of starting a second read.
    _catchingUp = true;
    _catchUpAgain = false;
    // The spacing counts from the start of a read, not its end, so a read slower than the spacing
    // can be followed at once by the one noted meanwhile.
    _lastCatchUpAtMs = _ctx.services.clock().nowMs();
    if (!_ctx.open) {
        _catchingUp = false;
        co_return;
    }
    auto call = _ctx.dm.getMessages(_ctx.channelId);
    auto response = co_await std::move(call);
    if (!self)
        co_return;
    // Cleared ahead of the exits below; left set, it would make _scheduleCatchUp note every later
    // reason and start no read again.
    _catchingUp = false;
    if (!_ctx.open || response.reason() == ApiError::Reason::SignedOut)
        co_return;
    if (response.isSuccess() && response.data()) {
        auto messages = std::move(*response.data()).messages;
        std::reverse(messages.begin(), messages.end());
        _merge(messages);
    } else if (response.failureKind() == ApiError::Kind::NotFound) {
        qCInfo(lcDmConversation).noquote() << u"DM_CHAT: The conversation is gone from the backend"_s;
        conversationGone();
        co_return;
    } else {
        // The thread shown stays; the next reason to read tries again.
        qCInfo(lcDmConversation).noquote()
            << u"DM_CHAT: Catch-up read failed: "_s + response.errorMessage().value_or(u"Unknown error"_s);
    }
    // The note is taken and cleared in one step, and the follow-up goes through the scheduler so
    // that the spacing holds. If this read started at 10000 ms and ended at 10400, the next one
    // waits 600 ms.
    if (std::exchange(_catchUpAgain, false))
        _scheduleCatchUp();
}

namespace {
// Absent reactions equal an empty list. The comparison goes by position, so the same emoji in
// another order count as a change.
bool sameReactions(const DMMessage &a, const DMMessage &b)
{
    const auto left = a.reactions.value_or(QList<MessageReaction>());
    const auto right = b.reactions.value_or(QList<MessageReaction>());
    if (left.size() != right.size())
        return false;
    for (qsizetype i = 0; i < left.size(); ++i) {
        if (left.at(i).emoji != right.at(i).emoji || left.at(i).userIds != right.at(i).userIds)
            return false;
    }
    return true;
}
} // namespace

void DmThreadSync::_merge(const QList<DMMessage> &messages)
{
    // The backend's page, oldest first: what is held changes in place, what
    // is new comes at the end. Messages still being sent stay as they are.
    QList<DMMessage> added;
    QList<DMMessage> answers;
    for (const auto &message : messages) {
        const auto *held = _thread.find(message.messageId);
        if (!held) {
            added.append(message);
            if (StructuredMessage::clipAnswerId(message.content))
                answers.append(message);
            continue;
        }
        // A read that left before a live edit arrived must not undo it.
        if (held->editedAt && (!message.editedAt || *message.editedAt < *held->editedAt))
            continue;
        if (held->content != message.content || held->editedAtText != message.editedAtText
            || !sameReactions(*held, message))
            _thread.replace(message.messageId, message);
    }
    if (_cards && !answers.isEmpty())
        _cards->noteMessages(answers);
    // One range: a read after an outage may bring thousands, and a row each
    // would lay the list out as many times.
    _thread.appendAll(added);
    if (!added.isEmpty())
        Q_EMIT scrollToEndRequested();
}

// Judges a sender by the best knowledge at hand: the participants once there are any, else the
// other person of a one-to-one conversation. With neither, as in a group whose record has not
// come, any sender with an id passes.
bool DmThreadSync::_isMember(const QString &userId) const
{
    if (userId.isEmpty())
        return false;
    if (userId == _ctx.myUserId)
        return true;
    const auto &people = _ctx.channel.participants;
    if (!people.isEmpty())
        return std::any_of(people.cbegin(), people.cend(), [&](const DMParticipant &p) { return p.userId == userId; });
    // Before the channel's record is known, a one-to-one conversation knows
    // its other person from its arguments.
    if (!_ctx.isGroup && !_ctx.otherUserId.isEmpty())
        return userId == _ctx.otherUserId;
    return true;
}

// A failed read, or a list without this channel, leaves the context as it was and raises no error.
// A match emits conversationKnown again, this time with the participants filled in.
QCoro::Task<> DmThreadSync::_loadChannelRecord()
{
    QPointer self(this);
    auto call = _ctx.dm.getChannels();
    const auto response = co_await std::move(call);
    if (!self || !_ctx.open || !response.isSuccess() || !response.data())
        co_return;
    for (const auto &channel : response.data()->channels) {
        if (channel.channelId != _ctx.channelId)
            continue;
        _ctx.channel = channel;
        Q_EMIT conversationKnown();
        break;
    }
}

void DmThreadSync::_listen()
{
    // A second call, as after retry(), must not connect the handlers twice, or each message would
    // be handled twice. Without a socket the flag stays unset, so a later call can still attach.
    if (_listening || !_ctx.socket)
        return;
    _listening = true;
    // The call message of a call placed from here, once the backend took it.
    if (auto *calls = _ctx.services.callService()) {
        connect(calls, &CallService::callMessageSent, this, [this](const DMMessage &message) {
            if (!_ctx.open || message.channelId != _ctx.channelId)
                return;
            _thread.append(message);
            Q_EMIT scrollToEndRequested();
        });
    }
    connect(_ctx.socket, &ChimeMessagingService::messageReceived, this, [this](const DMMessage &message) {
        qCDebug(lcDmConversation).noquote()
            << u"DM_CHAT: Got message - channel: %1, this: %2"_s.arg(message.channelId.left(80), _ctx.channelId);
        if (!_ctx.open || message.channelId != _ctx.channelId)
            return;
        const auto *held = _thread.find(message.messageId);
        // Two tests: the sender must belong here, and an id already held must keep its sender, so
        // that nobody's message is overwritten under its own id. The refused event still prompts a
        // read, whose result comes from the backend.
        if (!_isMember(message.senderId) || (held && held->senderId != message.senderId)) {
            qCInfo(lcDmConversation).noquote()
                << u"DM_CHAT: Dropped a live message whose sender is not in this conversation"_s;
            // A member the conversation does not know yet shows with the next read.
            _scheduleCatchUp();
            return;
        }
        if (_cards && StructuredMessage::clipAnswerId(message.content))
            _cards->noteMessages({message});
        _thread.append(message);
        Q_EMIT scrollToEndRequested();
        // Read while the conversation is open: the read marks it so.
        if (message.senderId != _ctx.myUserId)
            _scheduleCatchUp();
    });
    // What happened while the socket was down, and reactions, which the
    // socket only announces.
    connect(_ctx.socket, &ChimeMessagingService::reconnected, this, [this] {
        if (_ctx.open)
            _scheduleCatchUp();
    });
    // The person's own reactions show already, and a read while one of them
    // is on its way would briefly undo it.
    connect(_ctx.socket, &ChimeMessagingService::reactionsChanged, this,
            [this](const QString &channelId, const QString &messageId, const QString &byUserId) {
                if (_ctx.open && channelId == _ctx.channelId && byUserId != _ctx.myUserId && _thread.find(messageId))
                    _scheduleCatchUp();
            });
    connect(_ctx.socket, &ChimeMessagingService::messageUpdated, this, [this](const DMMessage &update) {
        qCDebug(lcDmConversation).noquote()
            << u"DM_CHAT: Got message update - channel: %1, message: %2"_s.arg(update.channelId, update.messageId);
        if (!_ctx.open || update.channelId != _ctx.channelId)
            return;
        const auto *held = _thread.find(update.messageId);
        // Only its sender edits a message.
        if (!held || held->senderId != update.senderId)
            return;
        // The edit is laid over a copy of the held message, and the thread changes only through
        // replace().
        auto edited = held->copyWith(update.content, update.editedAt);
        // The time exactly as received: the next edit sends it back.
        if (update.editedAt)
            edited.editedAtText = update.editedAtText;
        _thread.replace(update.messageId, edited);
    });
    connect(_ctx.socket, &ChimeMessagingService::typingReceived, this, [this] {
        if (_ctx.open)
            Q_EMIT otherTyping();
    });
}

void DmThreadSync::_loadSamples()
{
    struct Sample
    {
        const char16_t *id;
        bool isMe;
        int ageMinutes;
        const char16_t *text;
    };
    // Listed oldest first, as the thread expects. Messages 4 and 5 lie 3045 and 1740 minutes back,
    // 21 hours 45 minutes apart, while the other neighbours are at most 30 minutes apart, so just
    // one gap earns a time header.
    static const Sample samples[] = {
        {u"1", false, 51 * 60, u"Hey! How are you doing?"},
        {u"2", true, 50 * 60 + 55, u"I'm doing great! Just finished work. How about you?"},
        {u"3", false, 50 * 60 + 50, u"Same here! That video call yesterday was really fun 😊"},
        {u"4", true, 50 * 60 + 45, u"Yeah it was! We should do it again sometime"},
        {u"5", false, 29 * 60, u"Definitely! Are you free this weekend?"},
        {u"6", true, 28 * 60 + 30, u"Let me check my schedule and get back to you"},
        {u"7", false, 28 * 60, u"Sounds good! No rush 👍"},
    };
    const auto now = _ctx.services.clock().now();
    QList<DMMessage> messages;
    for (const auto &sample : samples) {
        DMMessage message;
        message.messageId = QString::fromUtf16(sample.id);
        message.senderId = sample.isMe ? kLocalMe : u"local-contact"_s;
        message.content = QString::fromUtf16(sample.text);
        // Ages are taken from the injected clock. The first sample is 51 * 60 = 3060 minutes old,
        // which puts it 183600 seconds before now.
        message.createdAt = now.addSecs(-qint64(sample.ageMinutes) * 60);
        messages.append(message);
    }
    _thread.reset(std::move(messages));
}

void DmThreadSync::_setLoading(bool loading)
{
    if (_loading == loading)
        return;
    _loading = loading;
    Q_EMIT loadingChanged();
}

// The text belongs to the state: a caller that passes none clears the earlier error. Both fields
// are set before the signal, so a listener reads a matching pair.
void DmThreadSync::_setChannelState(ChannelState state, const QString &error)
{
    if (_channelState == state && _channelError == error)
        return;
    _channelState = state;
    _channelError = error;
    Q_EMIT channelStateChanged();
}

} // namespace tovana

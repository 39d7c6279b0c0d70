/*
 * Brings a direct-message conversation to life: it finds the channel, fills the thread with stored
 * messages and then keeps it current from the socket. start() picks one of three paths: local
 * samples, a known channel, or a lookup that continues into the live path once the channel is
 * found. The steps are coroutines sharing _ctx, which holds the ids, the socket and the open flag,
 * so each one checks after waiting that this object still exists and the conversation is still
 * open. History is loaded before the socket signals are connected, because the load replaces the
 * whole thread.
 */
#include "dm_thread_sync.h"

#include "call_service.h"

#include "dm_message_cards.h"
#include "dm_thread.h"

#include "foundation/app_services.h"
#include "foundation/preferences.h"
#include "messages/chime_messaging_service.h"
#include "messages/dm_service.h"
#include "messages/structured_message.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcDmConversation, "tovana.dm.conversation")

DmThreadSync::DmThreadSync(DmConversationContext &context, DmThread &thread, DmConversationCards *cards,
                           QObject *parent)
    : QObject(parent)
    , _ctx(context)
    , _thread(thread)
    , _cards(cards)
{
}

void DmThreadSync::start()
{
    // A local conversation needs no token, channel or socket; it takes only the clock from the
    // services, to date its samples.
    if (_ctx.local) {
        _ctx.myUserId = kLocalMe;
        _loadSamples();
        Q_EMIT conversationKnown();
        _setLoading(false);
        return;
    }
    // With the ARN already known the lookup is skipped, so the channel state is left as it was.
    if (_ctx.channelArn) {
        detach(_startLive(), lcDmConversation());
        return;
    }
    detach(_resolveChannel(), lcDmConversation());
}

// Works only from the failed state. The lookup leaves that state before its first wait, so a
// second call while one is under way does nothing.
void DmThreadSync::retry()
{
    if (_channelState != ChannelState::failed)
        return;
    detach(_resolveChannel(), lcDmConversation());
}

QCoro::Task<> DmThreadSync::_resolveChannel()
{
    // The object can be destroyed while the coroutine is suspended. The QPointer then turns null,
    // and it has to be tested before any member, _ctx included, is touched.
    QPointer self(this);
    // The lookup is by one other person's id, so a group or an empty id can't be resolved. It
    // fails with its own text, and a retry ends here again while those values stay the same.
    if (_ctx.isGroup || _ctx.otherUserId.isEmpty()) {
        _setChannelState(ChannelState::failed, kNoChannel);
        _setLoading(false);
        co_return;
    }
    _setChannelState(ChannelState::resolving);
    auto tokenCall = _ctx.services.preferences().getToken();
    const auto token = co_await std::move(tokenCall);
    if (!self || !_ctx.open)
        co_return;
    if (!token) {
        _setChannelState(ChannelState::failed, kCouldNotOpen);
        _setLoading(false);
        co_return;
    }
    auto call = _ctx.dm.getOrCreateDirectChannel(_ctx.otherUserId, *token);
    const auto response = co_await std::move(call);
    if (!self || !_ctx.open)
        co_return;
    if (!response.isSuccess() || !response.data()) {
        qCWarning(lcDmConversation).noquote()
            << u"DM_CHAT: No channel with the other person: "_s + response.errorMessage().value_or(u"Unknown error"_s);
        _setChannelState(ChannelState::failed, kCouldNotOpen);
        _setLoading(false);
        co_return;
    }
    // The ids are stored before the state turns ready, so whoever handles channelStateChanged can
    // already read them, and _startLive() relies on channelId for its requests.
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
    // Without a stored user id this becomes an empty string and the start goes on. It is set
    // before conversationKnown() so that handlers see it.
    _ctx.myUserId = userId.value_or(QString());
    Q_EMIT conversationKnown();

    auto tokenCall = _ctx.services.preferences().getToken();
    const auto token = co_await std::move(tokenCall);
    if (!self || !_ctx.open)
        co_return;
    if (!token) {
        qCInfo(lcDmConversation) << "DM_WS: No token available, cannot connect WebSocket";
        // A missing token ends the start without history or a connection, but the signals are
        // still hooked up, so messages from the call service or the socket can reach the thread.
        _listen();
        _setLoading(false);
        co_return;
    }
    // Runs alongside the history load, so a slow or failed channel list doesn't hold back the
    // messages.
    detach(_loadChannelRecord(*token), lcDmConversation());
    co_await _load(*token);
    if (!self || !_ctx.open)
        co_return;
    // Listening starts only now: a message appended earlier would be wiped by the reset in
    // _load(). It comes before connect() so that nothing arriving with the connection is missed. A
    // failed load still gets this far, and new messages then show without the history.
    _listen();
    if (_ctx.socket) {
        qCInfo(lcDmConversation).noquote() << u"DM_WS: Connecting WebSocket for channel "_s + _ctx.channelId;
        QPointer socket(_ctx.socket);
        auto connecting = socket->connect(*token);
        const bool connected = co_await std::move(connecting);
        // Only locals are used after this wait, which is why no check of self follows it.
        qCInfo(lcDmConversation).noquote()
            << u"DM_WS: WebSocket connect result: "_s + (connected ? u"true"_s : u"false"_s);
    }
}

QCoro::Task<> DmThreadSync::_load(QString token)
{
    QPointer self(this);
    auto call = _ctx.dm.getMessages(_ctx.channelId, token);
    auto response = co_await std::move(call);
    if (!self || !_ctx.open)
        co_return;
    if (!response.isSuccess() || !response.data()) {
        qCWarning(lcDmConversation).noquote()
            << u"Error loading messages: "_s + response.errorMessage().value_or(u"Unknown error"_s);
        _setLoading(false);
        co_return;
    }
    auto messages = std::move(*response.data()).messages;
    // The thread takes messages in the opposite order to the response, with later arrivals
    // appended at the end.
    std::reverse(messages.begin(), messages.end());
    // The cards must see the list before the next step moves it into the thread and leaves it
    // unusable here.
    if (_cards)
        _cards->noteMessages(messages);
    _thread.reset(std::move(messages));
    _setLoading(false);
    Q_EMIT scrollToEndRequested();
}

// Replaces _ctx.channel with the full entry from the channel list. A failed request or an id that
// isn't listed changes nothing. On success conversationKnown() is emitted again, so its receivers
// have to cope with more than one call.
QCoro::Task<> DmThreadSync::_loadChannelRecord(QString token)
{
    QPointer self(this);
    auto call = _ctx.dm.getChannels(token);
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
    // A second round of connections would append each message twice, hence the flag. Without a
    // socket the flag stays unset and the call service isn't connected either, so a later call can
    // still do both.
    if (_listening || !_ctx.socket)
        return;
    _listening = true;
    // The call message of a call placed from here, once the backend took it.
    if (auto *calls = _ctx.services.callService()) {
        connect(calls, &CallService::callMessageSent, this, [this](const DMMessage &message) {
            // The call service and the socket also report messages of other channels; the channel
            // id keeps those out of this thread.
            if (!_ctx.open || message.channelId != _ctx.channelId)
                return;
            _thread.append(message);
            Q_EMIT scrollToEndRequested();
        });
    }
    connect(_ctx.socket, &ChimeMessagingService::messageReceived, this, [this](const DMMessage &message) {
        qCDebug(lcDmConversation).noquote()
            << u"DM_CHAT: Got message - channel: %1, this: %2"_s.arg(message.channelId, _ctx.channelId);
        if (!_ctx.open || message.channelId != _ctx.channelId)
            return;
        // Only a clip answer concerns the cards here, and they take note of it before the thread
        // shows the message.
        if (_cards && StructuredMessage::clipAnswerId(message.content))
            _cards->noteMessages({message});
        _thread.append(message);
        Q_EMIT scrollToEndRequested();
    });
    connect(_ctx.socket, &ChimeMessagingService::messageUpdated, this, [this](const DMMessage &update) {
        qCDebug(lcDmConversation).noquote()
            << u"DM_CHAT: Got message update - channel: %1, message: %2"_s.arg(update.channelId, update.messageId);
        if (!_ctx.open || update.channelId != _ctx.channelId)
            return;
        const auto *held = _thread.find(update.messageId);
        // An update for a message the thread doesn't hold is dropped, not added as a new one.
        if (!held)
            return;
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
    // Ages are in minutes before now, oldest first, which is the order the thread is filled in: 50
    // * 60 + 55 is 3055 minutes, five minutes after the first sample at 3060.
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

void DmThreadSync::_setChannelState(ChannelState state, const QString &error)
{
    // The text is compared as well as the state, so a failure with a different reason is still
    // announced.
    if (_channelState == state && _channelError == error)
        return;
    _channelState = state;
    _channelError = error;
    Q_EMIT channelStateChanged();
}

} // namespace tovana

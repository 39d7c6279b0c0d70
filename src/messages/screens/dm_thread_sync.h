#pragma once

#include "dm_conversation_context.h"

#include "foundation/api_error.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace tovana {

class ClockTimer;
class DmThread;
class DmConversationCards;

// Brings the thread in and keeps it current. A conversation with a channel
// is live: the person, one page of messages (reversed to oldest first),
// the channel's record and then the socket's new and edited messages of
// this channel. One without a channel never pretends to be live: the
// one-to-one channel with the other person is found or made first (the
// input stays closed meanwhile), and without another person, or when that
// fails, it says so and offers a retry. A first load that fails says so
// too, naming the side at fault (the device's connection, the service, or
// the backend's refusal), never "No messages yet".
//
// Realtime events are believed only as far as the conversation can check
// them: a message of another channel, from someone not in this one, or
// reusing the id of someone else's message is dropped, and an edit counts
// only from the message's own sender. What the socket cannot carry is read
// back from the backend in a catch-up read, at once, and never more than one
// at a time (reasons that come meanwhile make one more read after it): the
// socket back after an outage, reactions that changed, and others' new
// messages (reading the thread marks them read, so they do not count as
// unread after the conversation closes). Reads start at least
// kCatchUpSpacingMs apart: a partner's flood makes one read a second, not
// one read of the whole thread after another. Sample messages only under
// the developer switch.
class DmThreadSync : public QObject
{
    Q_OBJECT
public:
    enum class ChannelState { ready, resolving, failed };

    DmThreadSync(DmConversationContext &context, DmThread &thread, DmConversationCards *cards,
                 QObject *parent = nullptr);

    void start();
    // After a failed channel lookup.
    void retry();

    [[nodiscard]] bool loading() const { return _loading; }
    [[nodiscard]] ChannelState channelState() const { return _channelState; }
    [[nodiscard]] QString channelError() const { return _channelError; }
    // The backend no longer has this conversation (it answered 404 to a read
    // or a send): what was shown is cleared and the page says so.
    [[nodiscard]] bool gone() const { return _gone; }
    void conversationGone();

    static constexpr qint64 kCatchUpSpacingMs = 1000;
    static inline const QString kCouldNotOpen = QStringLiteral("Couldn't open this conversation");
    // What a failed load or lookup tells the person: which side failed.
    [[nodiscard]] static QString failureText(ApiError::Kind kind, bool offline);
    // The side at fault when a call got no answer or a broken one ("this
    // device is offline", "the messaging service isn't answering", "… ran
    // into a problem"); empty when the backend answered and refused.
    [[nodiscard]] static QString outageText(ApiError::Kind kind, bool offline);
    static inline const QString kGone = QStringLiteral("This conversation is no longer available.");
    static inline const QString kNoChannel = QStringLiteral("This conversation has no channel yet");
    // The sender id of the person in the local conversation.
    static inline const QString kLocalMe = QStringLiteral("local-me");

Q_SIGNALS:
    void loadingChanged();
    void channelStateChanged();
    // The person or the channel's record became known.
    void conversationKnown();
    void scrollToEndRequested();
    void otherTyping();

private:
    QCoro::Task<> _startLive();
    QCoro::Task<> _resolveChannel();
    QCoro::Task<> _load();
    QCoro::Task<> _catchUp();
    void _scheduleCatchUp();
    void _merge(const QList<DMMessage> &messages);
    [[nodiscard]] bool _isMember(const QString &userId) const;
    QCoro::Task<> _loadChannelRecord();
    void _listen();
    void _loadSamples();
    void _setLoading(bool loading);
    void _setChannelState(ChannelState state, const QString &error = {});

    DmConversationContext &_ctx;
    DmThread &_thread;
    DmConversationCards *_cards;
    bool _loading = true;
    bool _listening = false;
    bool _loaded = false;
    bool _gone = false;
    bool _catchingUp = false;
    bool _catchUpAgain = false;
    qint64 _lastCatchUpAtMs = -1;
    ClockTimer *_catchUpTimer = nullptr;
    ChannelState _channelState = ChannelState::ready;
    QString _channelError;
};

} // namespace tovana

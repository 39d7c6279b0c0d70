/*
 * Runs the chat of one call between the input field, the messenger and the history model. A line
 * typed here is appended to the history first and then sent, while incoming data enters through
 * handleDataMessage, passes the content checks and the receive limit, and lands in the same
 * history. Both typing flags are mirrored into the model, which shows them as rows below the
 * messages. dispose ends the traffic: sending, receiving and a pending canned reply check the flag
 * it sets and do nothing afterwards.
 */
#include "chat_feature.h"

#include "call/call_layout_state.h"
#include "call/call_roster.h"
#include "call/video_room_controller.h"
#include "chime_in_call_messenger.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInCallChat, "tovana.incall.chat")

namespace tovana {

namespace {
const QString kTextKey = QStringLiteral("text");
} // namespace

ChatFeature::ChatFeature(Clock &clock, QObject *parent)
    : QObject(parent)
    , _clock(clock)
    , _history(new ChatMessageModel(this))
{
    // Until setCallStartedAtMs or setCallClock is called, entry times count from construction.
    _callStartedAtMs = clock.nowMs();
    _receiveRefilledAtMs = _callStartedAtMs;
}

ChatFeature::~ChatFeature() = default;

void ChatFeature::setLocalUser(const QString &id, const QString &name)
{
    _localUserId = id;
    _localUserName = name;
}

QVariantList ChatFeature::messages() const
{
    QVariantList out;
    out.reserve(_history->messageCount());
    for (const auto &line : _history->lines())
        out.append(ChatMessageModel::lineMap(line));
    return out;
}

QVariantList ChatFeature::lastMessages() const
{
    QVariantList out;
    const auto &lines = _history->lines();
    // With five lines this starts at index 3; with a single line the lower bound gives 0 instead
    // of -1.
    for (qsizetype i = qMax<qsizetype>(0, lines.size() - 2); i < lines.size(); ++i)
        out.append(ChatMessageModel::lineMap(lines.at(i)));
    return out;
}

void ChatFeature::setMessageText(const QString &text)
{
    // A field that writes back the value it was just given stops here, so it neither signals again
    // nor restarts the idle timer.
    if (_messageText == text)
        return;
    _messageText = text;
    Q_EMIT messageTextChanged();
    handleLocalTypingChanged(text);
}

// Opening the chat leaves the unread count as it is; resetting it goes through setUnreadCount.
void ChatFeature::setChatOpen(bool open)
{
    if (_isChatOpen == open)
        return;
    _isChatOpen = open;
    Q_EMIT isChatOpenChanged();
}

void ChatFeature::setHistoryOpen(bool open)
{
    if (_isHistoryOpen == open)
        return;
    _isHistoryOpen = open;
    Q_EMIT isHistoryOpenChanged();
}

void ChatFeature::setUnreadCount(int count)
{
    if (_unreadCount == count)
        return;
    _unreadCount = count;
    Q_EMIT unreadCountChanged();
}

void ChatFeature::handleLocalTypingChanged(const QString &text)
{
    if (_disposed)
        return;
    if (!text.isEmpty() && !_isLocalTyping)
        _setLocalTyping(true);
    // Each change restarts the idle wait: with keys at 0 and 1500 ms, typing turns false at 3500
    // ms, not at 2000.
    _stopTypingTimer();
    if (!text.isEmpty()) {
        _typingTimer = _clock.singleShot(kTypingIdleMs, this, [this] {
            // Forgets the fired timer, so a later _stopTypingTimer leaves it alone.
            _typingTimer = nullptr;
            if (_isLocalTyping)
                _setLocalTyping(false);
        });
    } else if (_isLocalTyping) {
        _setLocalTyping(false);
    }
}

void ChatFeature::sendChatMessage()
{
    if (_disposed)
        return;
    const QString text = _messageText.trimmed();
    // Text made of spaces alone sends nothing and stays in the input.
    if (text.isEmpty())
        return;
    _append(_localUserId, _localUserName, text);
    // Clearing the member directly bypasses setMessageText and its typing handling, so the timer
    // and the typing state are ended here as well.
    _messageText.clear();
    Q_EMIT messageTextChanged();
    _stopTypingTimer();
    if (_isLocalTyping)
        _setLocalTyping(false);
    if (_messenger) {
        // An entry whose message could not be sent stays in the list.
        detach(_messenger->sendChatMessage(text), lcInCallChat());
        return;
    }
    // The call screen may go away during the delay, so both flags are checked when the timer
    // fires, not when it is set.
    _clock.singleShot(kCannedReplyDelayMs, this, [this] {
        if (_mounted && !_disposed)
            _addCannedReply();
    });
}

void ChatFeature::handleChatMessage(const QJsonObject &data, const QString &senderId)
{
    const QJsonValue text = data.value(kTextKey);
    if (!text.isString() || text.toString().isEmpty())
        return;
    if (!_mounted || _disposed)
        return;
    // The limit is asked last because asking uses up allowance: a malformed line, or one arriving
    // after disposal, costs nothing.
    if (!_admitReceivedLine())
        return;
    _append(senderId, _nameOf(senderId), text.toString());
    if (!_isChatOpen)
        setUnreadCount(_unreadCount + 1);
    Q_EMIT messageReceived();
}

void ChatFeature::handleTypingMessage(const QJsonObject &data)
{
    const QJsonValue value = data.value(QStringLiteral("isTyping"));
    if (!_mounted || _disposed)
        return;
    // A missing or non-boolean value reads as not typing.
    _setPartnerTyping(value.isBool() && value.toBool());
}

void ChatFeature::handleDataMessage(const QString &type, const QJsonObject &data, const QString &senderId)
{
    if (type == QLatin1String("chat"))
        handleChatMessage(data, senderId);
    else if (type == QLatin1String("typing"))
        handleTypingMessage(data);
}

void ChatFeature::dispose()
{
    // No "typing" false goes out: the call is ending for both sides.
    _stopTypingTimer();
    _disposed = true;
    _messenger = nullptr;
}

QString ChatFeature::formatDuration(qint64 ms)
{
    // The call screen's own formatter, so chat times read like its clock.
    return tovana::formatDuration(qMax<qint64>(0, ms));
}

QStringList ChatFeature::cannedReplies()
{
    return {QStringLiteral("Haha that's so true!"),
            QStringLiteral("I totally agree!"),
            QStringLiteral("Really? Tell me more!"),
            QStringLiteral("That's interesting!"),
            QStringLiteral("No way!"),
            QStringLiteral("I love that!")};
}

void ChatFeature::_append(const QString &senderId, const QString &sender, const QString &text)
{
    // Canned replies carry an empty sender id, so an empty local id must not count as a match, or
    // they would show as the local person's own lines.
    _history->append({senderId, sender, text, _timestamp(), !_localUserId.isEmpty() && senderId == _localUserId});
    Q_EMIT messagesChanged();
}

bool ChatFeature::_admitReceivedLine()
{
    const qint64 now = _clock.nowMs();
    // Only whole refill steps count, and the remainder carries over. With allowance 0, the last
    // refill at 1000 and now at 1600, two lines are earned and the refill time moves to 1500,
    // keeping 100 ms towards the next. At the full burst it moves to now instead, so a long
    // silence saves up no more than kReceiveBurst. A clock that steps back earns nothing.
    const qint64 earned = qMax<qint64>(0, now - _receiveRefilledAtMs) / kReceiveRefillMs;
    if (earned > 0) {
        _receiveAllowance = int(qMin<qint64>(kReceiveBurst, _receiveAllowance + earned));
        _receiveRefilledAtMs = _receiveAllowance == kReceiveBurst ? now
                                                                  : _receiveRefilledAtMs + earned * kReceiveRefillMs;
    }
    if (_receiveAllowance > 0) {
        --_receiveAllowance;
        return true;
    }
    if (!_receiveLimitLogged) {
        _receiveLimitLogged = true;
        qCWarning(lcInCallChat) << "Partner chat lines arrive faster than" << kReceiveBurst << "at once and one per"
                                << kReceiveRefillMs << "ms; the excess is dropped (logged once per call)";
    }
    return false;
}

// Signals and sends an indicator on each call without checking for a repeat, so callers compare
// _isLocalTyping first.
void ChatFeature::_setLocalTyping(bool typing)
{
    _isLocalTyping = typing;
    _history->setTyping(_isPartnerTyping, _isLocalTyping);
    Q_EMIT isLocalTypingChanged();
    if (_messenger)
        detach(_messenger->sendTypingIndicator(typing), lcInCallChat());
}

void ChatFeature::_setPartnerTyping(bool typing)
{
    if (_isPartnerTyping == typing)
        return;
    _isPartnerTyping = typing;
    _history->setTyping(_isPartnerTyping, _isLocalTyping);
    Q_EMIT isPartnerTypingChanged();
}

void ChatFeature::_stopTypingTimer()
{
    if (!_typingTimer)
        return;
    _typingTimer->stop();
    _typingTimer->deleteLater();
    _typingTimer = nullptr;
}

void ChatFeature::_addCannedReply()
{
    // The clock picks the reply: second 37 gives 37 % 6 = 1, the list's second entry. The divisor
    // must not exceed the length of cannedReplies(), or at() would run past its end.
    const int second = static_cast<int>((_clock.nowMs() / 1000) % 60);
    // A canned line is not the partner's words: it counts as no unread message.
    _append(QString(), _nameOf(QString()), cannedReplies().at(second % 6));
}

void ChatFeature::setRoster(CallRoster *roster)
{
    _roster = roster;
}

QString ChatFeature::_nameOf(const QString &senderId) const
{
    // Tries the sender's name in the roster, then the partner name that was set, then the first
    // participant, then a fixed word, so the result is never empty. An empty sender id skips the
    // first step.
    const auto &participants = _roster ? _roster->participants() : QList<CallParticipant>();
    if (!senderId.isEmpty()) {
        for (const auto &p : participants) {
            if (p.userId == senderId && !p.name.isEmpty())
                return p.name;
        }
    }
    if (!_partnerName.isEmpty())
        return _partnerName;
    if (!participants.isEmpty() && !participants.first().name.isEmpty())
        return participants.first().name;
    return QStringLiteral("Partner");
}

void ChatFeature::setCallClock(VideoRoomController *controller)
{
    _callClock = controller;
}

QString ChatFeature::_timestamp() const
{
    // The pointer clears itself when the controller is destroyed, and later entries fall back to
    // the stored start time.
    if (_callClock)
        return formatDuration(_callClock->elapsedSeconds() * 1000);
    return formatDuration(_clock.nowMs() - _callStartedAtMs);
}

} // namespace tovana

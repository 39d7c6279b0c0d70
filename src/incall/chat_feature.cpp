#include "chat_feature.h"

#include "chime_in_call_messenger.h"
#include "platform/clock.h"
#include "platform/detach.h"

#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInCallChat, "tovana.incall.chat")

namespace tovana {

namespace {
const QString kSenderKey = QStringLiteral("sender");
const QString kSenderIdKey = QStringLiteral("senderId");
const QString kTextKey = QStringLiteral("text");
const QString kTimestampKey = QStringLiteral("timestamp");
const QString kOwnKey = QStringLiteral("isOwn");
} // namespace

ChatFeature::ChatFeature(Clock &clock, QObject *parent)
    : QObject(parent)
    , _clock(clock)
{
    _callStartedAtMs = clock.nowMs();
}

ChatFeature::~ChatFeature() = default;

void ChatFeature::setLocalUser(const QString &id, const QString &name)
{
    _localUserId = id;
    _localUserName = name;
}

QVariantList ChatFeature::lastMessages() const
{
    return _messages.mid(qMax(0, _messages.size() - 2));
}

void ChatFeature::setMessageText(const QString &text)
{
    if (_messageText == text)
        return;
    _messageText = text;
    Q_EMIT messageTextChanged();
    handleLocalTypingChanged(text);
}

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
    _stopTypingTimer();
    if (!text.isEmpty()) {
        _typingTimer = _clock.singleShot(kTypingIdleMs, this, [this] {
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
    if (text.isEmpty())
        return;
    _append(_localUserId, _localUserName, text);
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
    const qint64 seconds = qMax<qint64>(0, ms / 1000);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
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
    QVariantMap entry;
    entry.insert(kSenderIdKey, senderId);
    entry.insert(kSenderKey, sender);
    entry.insert(kTextKey, text);
    entry.insert(kTimestampKey, _timestamp());
    entry.insert(kOwnKey, !_localUserId.isEmpty() && senderId == _localUserId);
    _messages.append(entry);
    Q_EMIT messagesChanged();
}

void ChatFeature::_setLocalTyping(bool typing)
{
    _isLocalTyping = typing;
    Q_EMIT isLocalTypingChanged();
    if (_messenger)
        detach(_messenger->sendTypingIndicator(typing), lcInCallChat());
}

void ChatFeature::_setPartnerTyping(bool typing)
{
    if (_isPartnerTyping == typing)
        return;
    _isPartnerTyping = typing;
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
    const int second = static_cast<int>((_clock.nowMs() / 1000) % 60);
    // A canned line is not the partner's words: it counts as no unread message.
    _append(QString(), _nameOf(QString()), cannedReplies().at(second % 6));
}

QString ChatFeature::_nameOf(const QString &senderId) const
{
    if (!senderId.isEmpty()) {
        for (const Participant &p : _participants) {
            if (p.id == senderId && !p.name.isEmpty())
                return p.name;
        }
    }
    if (!_partnerName.isEmpty())
        return _partnerName;
    if (!_participants.isEmpty() && !_participants.first().name.isEmpty())
        return _participants.first().name;
    return QStringLiteral("Partner");
}

QString ChatFeature::_timestamp() const
{
    return formatDuration(_clock.nowMs() - _callStartedAtMs);
}

} // namespace tovana

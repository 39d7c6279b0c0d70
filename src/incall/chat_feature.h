#pragma once

#include "chat_message_model.h"
#include "in_call_message.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class CallRoster;
class Clock;
class ClockTimer;
class InCallMessenger;
class VideoRoomController;

// The text chat of one call: the conversation, both sides' typing state and
// the unread count. Nothing is stored; the feature lives as long as the call
// screen. Each entry keeps the id of whoever wrote it, so whose line it is
// never depends on two people sharing a display name. What a partner sends is
// bounded twice: lines faster than a person writes are dropped on arrival
// (kReceiveBurst at once, then one per kReceiveRefillMs), and the history
// keeps the latest ChatMessageModel::kKeptLines.
class ChatFeature : public QObject, public InCallMessageListener
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The call screen makes the chat feature")

    Q_PROPERTY(tovana::ChatMessageModel *history READ history CONSTANT)
    Q_PROPERTY(QVariantList lastMessages READ lastMessages NOTIFY messagesChanged)
    Q_PROPERTY(QString messageText READ messageText WRITE setMessageText NOTIFY messageTextChanged)
    Q_PROPERTY(bool isPartnerTyping READ isPartnerTyping NOTIFY isPartnerTypingChanged)
    Q_PROPERTY(bool isLocalTyping READ isLocalTyping NOTIFY isLocalTypingChanged)
    Q_PROPERTY(bool isChatOpen READ isChatOpen WRITE setChatOpen NOTIFY isChatOpenChanged)
    Q_PROPERTY(bool isHistoryOpen READ isHistoryOpen WRITE setHistoryOpen NOTIFY isHistoryOpenChanged)
    Q_PROPERTY(int unreadCount READ unreadCount WRITE setUnreadCount NOTIFY unreadCountChanged)

public:
    static constexpr qint64 kTypingIdleMs = 2000;
    static constexpr qint64 kCannedReplyDelayMs = 2000;
    static constexpr int kReceiveBurst = 20;
    static constexpr qint64 kReceiveRefillMs = 250;

    explicit ChatFeature(Clock &clock, QObject *parent = nullptr);
    ~ChatFeature() override;

    // nullptr is mock mode: sending stays local and a canned partner reply follows.
    void setMessenger(InCallMessenger *messenger) { _messenger = messenger; }
    void setMounted(bool mounted) { _mounted = mounted; }
    void setLocalUser(const QString &id, const QString &name);
    void setPartnerName(const QString &name) { _partnerName = name; }
    // Who is in the call: senders are named from it.
    void setRoster(CallRoster *roster);
    // The call's start; entries are stamped with the time since, as "mm:ss".
    void setCallStartedAtMs(qint64 ms) { _callStartedAtMs = ms; }
    // The call's clock, as its top bar shows it: once set, entries are
    // stamped with it instead, so a line reads the time the call showed.
    void setCallClock(VideoRoomController *controller);

    // The history sheet's rows, one added per line.
    [[nodiscard]] ChatMessageModel *history() const { return _history; }
    // Every kept line, oldest first, as the panels read them.
    [[nodiscard]] QVariantList messages() const;
    [[nodiscard]] QVariantList lastMessages() const;
    [[nodiscard]] QString messageText() const { return _messageText; }
    void setMessageText(const QString &text);
    [[nodiscard]] bool isPartnerTyping() const { return _isPartnerTyping; }
    [[nodiscard]] bool isLocalTyping() const { return _isLocalTyping; }
    [[nodiscard]] bool isChatOpen() const { return _isChatOpen; }
    void setChatOpen(bool open);
    [[nodiscard]] bool isHistoryOpen() const { return _isHistoryOpen; }
    void setHistoryOpen(bool open);
    [[nodiscard]] int unreadCount() const { return _unreadCount; }
    void setUnreadCount(int count);

    // The input's change handler: typing true at the first character, false
    // after two idle seconds, on emptying or on sending.
    Q_INVOKABLE void handleLocalTypingChanged(const QString &text);
    Q_INVOKABLE void sendChatMessage();

    void handleChatMessage(const QJsonObject &data, const QString &senderId);
    void handleTypingMessage(const QJsonObject &data);
    void handleDataMessage(const QString &type, const QJsonObject &data, const QString &senderId) override;

    void dispose();

    static QString formatDuration(qint64 ms);
    static QStringList cannedReplies();

Q_SIGNALS:
    void messagesChanged();
    void messageTextChanged();
    void isPartnerTypingChanged();
    void isLocalTypingChanged();
    void isChatOpenChanged();
    void isHistoryOpenChanged();
    void unreadCountChanged();
    // A partner line was added; the call screen's badge follows it.
    void messageReceived();

private:
    void _append(const QString &senderId, const QString &sender, const QString &text);
    void _setLocalTyping(bool typing);
    void _setPartnerTyping(bool typing);
    void _stopTypingTimer();
    void _addCannedReply();
    // Whether a partner line arriving now is within the receive limit.
    [[nodiscard]] bool _admitReceivedLine();
    [[nodiscard]] QString _nameOf(const QString &senderId) const;
    [[nodiscard]] QString _timestamp() const;

    Clock &_clock;
    InCallMessenger *_messenger = nullptr;
    ClockTimer *_typingTimer = nullptr;
    bool _mounted = true;
    bool _disposed = false;
    QString _localUserId;
    QString _localUserName;
    QString _partnerName;
    QPointer<CallRoster> _roster;
    qint64 _callStartedAtMs = 0;
    QPointer<VideoRoomController> _callClock;

    ChatMessageModel *_history = nullptr; // child
    int _receiveAllowance = kReceiveBurst;
    qint64 _receiveRefilledAtMs = 0;
    bool _receiveLimitLogged = false;
    QString _messageText;
    bool _isPartnerTyping = false;
    bool _isLocalTyping = false;
    bool _isChatOpen = false;
    bool _isHistoryOpen = false;
    int _unreadCount = 0;
};

} // namespace tovana

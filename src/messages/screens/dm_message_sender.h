#pragma once

#include "dm_conversation_context.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace tovana {

class DmComposer;
class DmThread;

// What leaves the person: a text (shown at once with a sending mark and
// replaced by the backend's message; on failure or without a token the row
// goes, the text returns to the input and "Failed to send message" shows),
// an edit (shown at once, rolled back when refused, naming the edited time
// it saw so that an edit made elsewhere meanwhile is refused) and a
// reaction (shown at once, undone when the backend did not take it).
// One text send or edit at a time.
class DmMessageSender : public QObject
{
    Q_OBJECT
public:
    DmMessageSender(DmConversationContext &context, DmThread &thread, DmComposer &composer, QObject *parent = nullptr);

    [[nodiscard]] bool sending() const { return _sending; }

    // The input's send action: a new message, or the edit in edit mode.
    void send();
    void toggleReaction(const QString &messageId, const QString &emoji);

    static inline const QString kSendFailed = QStringLiteral("Failed to send message");
    static inline const QString kEditFailed = QStringLiteral("Failed to edit message");
    static inline const QString kReactionFailed = QStringLiteral("Couldn't update the reaction");

Q_SIGNALS:
    void sendingChanged();
    void errorRaised(const QString &text);
    void scrollToEndRequested();
    // The backend answered that the conversation no longer exists.
    void conversationGone();

private:
    QCoro::Task<> _sendLive(QString text);
    void _sendLocal(const QString &text);
    QCoro::Task<> _saveEdit(QString text);
    QCoro::Task<> _toggleReaction(QString messageId, QString emoji);
    void _rollbackEdit(const QString &messageId, const QString &content, const std::optional<QDateTime> &editedAt,
                       const std::optional<QString> &editedAtText);
    void _setSending(bool sending);

    DmConversationContext &_ctx;
    DmThread &_thread;
    DmComposer &_composer;
    bool _sending = false;
    quint64 _nextPending = 0;
};

} // namespace tovana

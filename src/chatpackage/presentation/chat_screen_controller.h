#pragma once

#include "message_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovana::chatpackage {

class ChatNotifier;

// What the package's chat screen shows and does: it watches the chat state
// and keeps only the typed text and whether it has started the session.
class ChatScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString currentStreamingText READ currentStreamingText NOTIFY stateChanged)
    Q_PROPERTY(bool hasMessages READ hasMessages NOTIFY stateChanged)
    // Sending (field and button) is possible only while nothing loads or streams.
    Q_PROPERTY(bool inputEnabled READ inputEnabled NOTIFY stateChanged)
    Q_PROPERTY(tovana::chatpackage::MessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
public:
    // Watches the notifier of the application's provider container.
    explicit ChatScreenController(QObject *parent = nullptr);
    ChatScreenController(std::shared_ptr<ChatNotifier> notifier, QObject *parent = nullptr);
    ~ChatScreenController() override;

    [[nodiscard]] bool isLoading() const;
    [[nodiscard]] bool isStreaming() const;
    [[nodiscard]] bool hasError() const;
    [[nodiscard]] QString error() const;
    [[nodiscard]] QString currentStreamingText() const;
    [[nodiscard]] bool hasMessages() const;
    [[nodiscard]] bool inputEnabled() const;
    [[nodiscard]] MessageListModel *messages() { return &_messages; }
    [[nodiscard]] QString inputText() const { return _inputText; }
    void setInputText(const QString &text);
    [[nodiscard]] bool initialized() const { return _initialized; }
    [[nodiscard]] ChatNotifier *notifier() const { return _notifier.get(); }

    // The screen's first frame: starts the session once per screen.
    Q_INVOKABLE void start();
    // Sends the typed text. Without a session the text stays in the field
    // and the banner says why.
    Q_INVOKABLE void sendMessage();
    Q_INVOKABLE void clearError();

Q_SIGNALS:
    void stateChanged();
    void inputTextChanged();
    void initializedChanged();
    // After a send: the list scrolls to its end.
    void scrollToEndRequested();

private:
    void refresh();

    std::shared_ptr<ChatNotifier> _notifier;
    MessageListModel _messages;
    QString _inputText;
    bool _initialized = false;
};

} // namespace tovana::chatpackage

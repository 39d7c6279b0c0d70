#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The text input bar's decisions: when the send button is enabled, which
// hint the field shows, and what Enter and a tap on send do. The bar itself
// holds no state; the chat screen owns the text and the pending picture.
class ChatInputBarController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString pendingImagePath READ pendingImagePath WRITE setPendingImagePath NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText WRITE setHintText NOTIFY changed)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY changed)
    Q_PROPERTY(QUrl pendingImageUrl READ pendingImageUrl NOTIFY changed)
    // An answer is on its way: nothing is sent until it is in.
    Q_PROPERTY(bool waiting READ waiting WRITE setWaiting NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    Q_PROPERTY(QString effectiveHint READ effectiveHint NOTIFY changed)

public:
    static constexpr auto kDefaultHint = "Type a message...";
    static constexpr auto kImageHint = "Add a message...";

    explicit ChatInputBarController(QObject *parent = nullptr);

    [[nodiscard]] static bool canSendWith(const QString &text, bool hasImage);
    [[nodiscard]] static QString hintFor(bool hasImage, const QString &hintText);
    // Enter or the keypad's Enter without Shift.
    [[nodiscard]] static bool isSubmitKey(int key, int modifiers);

    [[nodiscard]] QString text() const { return _text; }
    void setText(const QString &text);
    [[nodiscard]] QString pendingImagePath() const { return _pendingImagePath; }
    void setPendingImagePath(const QString &path);
    [[nodiscard]] QString hintText() const { return _hintText; }
    void setHintText(const QString &hint);
    [[nodiscard]] bool hasImage() const { return !_pendingImagePath.isEmpty(); }
    [[nodiscard]] QUrl pendingImageUrl() const { return hasImage() ? QUrl::fromLocalFile(_pendingImagePath) : QUrl(); }
    [[nodiscard]] bool waiting() const { return _waiting; }
    void setWaiting(bool waiting);
    [[nodiscard]] bool canSend() const { return !_waiting && canSendWith(_text, hasImage()); }
    [[nodiscard]] QString effectiveHint() const { return hintFor(hasImage(), _hintText); }

    // The field was submitted: asks to send when there is something to send.
    Q_INVOKABLE bool submit();
    // A tap on the send button: the haptic impact always, the send only
    // while enabled.
    Q_INVOKABLE bool tapSend();
    // A key in the field; true when it was the submit key (handled).
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // A tap on the close button or on the preview's remove mark.
    Q_INVOKABLE void tapClose();
    Q_INVOKABLE void tapRemoveImage();

Q_SIGNALS:
    void changed();
    void sendRequested();
    void closeRequested();
    void removeImageRequested();

private:
    QString _text;
    QString _pendingImagePath;
    QString _hintText = QString::fromLatin1(kDefaultHint);
    bool _waiting = false;
};

} // namespace tovana

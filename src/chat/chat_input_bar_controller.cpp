/*
 * Keeps the input bar's current values and turns taps and keys into request signals. Every setter
 * that sees a new value emits the shared changed(), which re-evaluates derived properties such as
 * canSend. Enter and the send button both end in submit(), which emits sendRequested() only while
 * canSend() holds and leaves the text and picture as they are.
 */
#include "chat_input_bar_controller.h"

#include "platform/haptics.h"

using namespace Qt::StringLiterals;

namespace tovana {

ChatInputBarController::ChatInputBarController(QObject *parent)
    : QObject(parent)
{
}

bool ChatInputBarController::canSendWith(const QString &text, bool hasImage)
{
    // A picture alone is enough; without one, "  " trims to empty and cannot be sent.
    return hasImage || !text.trimmed().isEmpty();
}

QString ChatInputBarController::hintFor(bool hasImage, const QString &hintText)
{
    return hasImage ? QString::fromLatin1(kImageHint) : hintText;
}

bool ChatInputBarController::isSubmitKey(int key, int modifiers)
{
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && !(modifiers & Qt::ShiftModifier);
}

void ChatInputBarController::setText(const QString &text)
{
    if (_text == text)
        return;
    _text = text;
    Q_EMIT changed();
}

void ChatInputBarController::setPendingImagePath(const QString &path)
{
    if (_pendingImagePath == path)
        return;
    _pendingImagePath = path;
    Q_EMIT changed();
}

void ChatInputBarController::setHintText(const QString &hint)
{
    if (_hintText == hint)
        return;
    _hintText = hint;
    Q_EMIT changed();
}

void ChatInputBarController::setWaiting(bool waiting)
{
    if (_waiting == waiting)
        return;
    _waiting = waiting;
    Q_EMIT changed();
}

bool ChatInputBarController::submit()
{
    if (!canSend())
        return false;
    Q_EMIT sendRequested();
    return true;
}

bool ChatInputBarController::tapSend()
{
    Haptics::light();
    return submit();
}

bool ChatInputBarController::handleKey(int key, int modifiers)
{
    if (!isSubmitKey(key, modifiers))
        return false;
    // The result is dropped on purpose: the submit key counts as handled even when nothing could
    // be sent.
    submit();
    return true;
}

void ChatInputBarController::tapClose()
{
    Haptics::light();
    Q_EMIT closeRequested();
}

void ChatInputBarController::tapRemoveImage()
{
    Haptics::light();
    Q_EMIT removeImageRequested();
}

} // namespace tovana

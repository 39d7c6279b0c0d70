#include "call_key_map.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QWindow>

Q_LOGGING_CATEGORY(lcCallKeys, "tovana.call.keys")

namespace tovana {

namespace {

CallKeyAction actionForKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Space:
        return CallKeyAction::toggleControls;
    case Qt::Key_M:
        return CallKeyAction::toggleMic;
    case Qt::Key_V:
        return CallKeyAction::toggleCamera;
    case Qt::Key_Left:
        return CallKeyAction::arrowLeft;
    case Qt::Key_Right:
        return CallKeyAction::arrowRight;
    case Qt::Key_Up:
        return CallKeyAction::arrowUp;
    case Qt::Key_Down:
        return CallKeyAction::arrowDown;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return CallKeyAction::flipSwapped;
    case Qt::Key_F:
        return CallKeyAction::reserved;
    case Qt::Key_P:
        return CallKeyAction::toggleSelfViewSize;
    case Qt::Key_S:
        return CallKeyAction::toggleCaptions;
    case Qt::Key_A:
        return CallKeyAction::toggleCoach;
    case Qt::Key_C:
        return CallKeyAction::toggleChat;
    case Qt::Key_L:
        return CallKeyAction::switchLayout;
    case Qt::Key_Escape:
        return CallKeyAction::endCall;
    default:
        return CallKeyAction::none;
    }
}

} // namespace

CallKeyDecision callKeyDecision(int qtKey, Qt::KeyboardModifiers modifiers, CallKeyFocus focus,
                                const CallKeyContext &context)
{
    // A dialog or sheet over the call has every key, Escape included (it
    // closes itself), Enter and Space for its buttons, the arrows between them.
    // Keypad Enter carries the keypad modifier; Shift only changes a letter's case.
    if (context.overlayOpen || context.endDialogOpen
        || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return {};
    const auto action = actionForKey(qtKey);
    if (action == CallKeyAction::none)
        return {};
    switch (focus) {
    case CallKeyFocus::textField:
        // Every other key of the map types, moves the cursor or submits in a field.
        return action == CallKeyAction::endCall ? CallKeyDecision{CallKeyAction::leaveTextField, true}
                                                : CallKeyDecision{};
    case CallKeyFocus::control:
        if (action == CallKeyAction::toggleControls || action == CallKeyAction::flipSwapped)
            return {};
        break;
    case CallKeyFocus::call:
        break;
    }
    return {action, true};
}

CallKeyFilter::CallKeyFilter(QObject *parent)
    : QObject(parent)
{
}

CallKeyFilter::~CallKeyFilter()
{
    setActive(false);
}

void CallKeyFilter::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    if (auto *app = QCoreApplication::instance()) {
        if (active)
            app->installEventFilter(this);
        else
            app->removeEventFilter(this);
    }
    Q_EMIT activeChanged();
}

void CallKeyFilter::setEndDialogOpen(bool open)
{
    if (_context.endDialogOpen == open)
        return;
    _context.endDialogOpen = open;
    Q_EMIT endDialogOpenChanged();
}

void CallKeyFilter::setOverlayOpen(bool open)
{
    if (_context.overlayOpen == open)
        return;
    _context.overlayOpen = open;
    Q_EMIT overlayOpenChanged();
}

bool CallKeyFilter::isTextFieldFocused()
{
    const auto *focus = QGuiApplication::focusObject();
    return focus && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit"));
}

CallKeyFocus CallKeyFilter::focusKind()
{
    if (isTextFieldFocused())
        return CallKeyFocus::textField;
    // What Tab reaches is a button; the page and its video take focus on a
    // click only.
    const auto *item = qobject_cast<const QQuickItem *>(QGuiApplication::focusObject());
    return item && item->activeFocusOnTab() ? CallKeyFocus::control : CallKeyFocus::call;
}

bool CallKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    // A press is sent to its window first and then handed on item by item;
    // judging it at the window alone makes it act once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->isAutoRepeat()) {
        // A held key already acted on its first press; its repeats must not
        // reach anything else either when the map owns that key.
        return callKeyDecision(key->key(), key->modifiers(), focusKind(), _context).handled;
    }
    const auto decision = callKeyDecision(key->key(), key->modifiers(), focusKind(), _context);
    if (!decision.handled)
        return QObject::eventFilter(watched, event);
    qCDebug(lcCallKeys) << "key" << key->key() << "->" << decision.action;
    if (decision.action == CallKeyAction::leaveTextField) {
        // The field's focus scope (the page, in the end) takes the keyboard.
        if (auto *field = qobject_cast<QQuickItem *>(QGuiApplication::focusObject()))
            field->setFocus(false);
    }
    Q_EMIT actionTriggered(decision.action);
    return true;
}

} // namespace tovana

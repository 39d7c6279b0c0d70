/*
 * Keeps the chat screen's layout flags and turns their changes into signals for the page. Scroll
 * and focus requests go through the clock instead of being sent at once, and a delayed focus
 * request checks the flags again when it fires, since they may have moved back by then.
 */
#include "chat_screen_layout.h"

#include "chat_conversation.h"
#include "chat_session_context.h"

#include "foundation/app_services.h"
#include "platform/clock.h"

#include <algorithm>

namespace tovana {

ChatScreenLayout::ChatScreenLayout(AppServices &services, ChatSessionContext &context, ChatConversation &conversation,
                                   QObject *parent)
    : QObject(parent)
    , _services(services)
    , _context(context)
    , _conversation(conversation)
{
}

double ChatScreenLayout::spacerHeight(double screenHeight, double messagesHeight, double topPadding, double bottomInset,
                                      bool keyboardVisible)
{
    // With a screen of 800, messages of 300, a top padding of 24 and an inset of 20, 800 - 300 -
    // 120 - 20 leaves 360, and the result is 410 without the keyboard. Content taller than the
    // screen leaves 0, so only the 50 or 100 remains.
    const double free = std::max(0.0, screenHeight - messagesHeight - (topPadding + 96) - bottomInset);
    return free + (keyboardVisible ? 100 : 50);
}

void ChatScreenLayout::setFloatingMenuOpen(bool open)
{
    if (_isFloatingMenuOpen == open)
        return;
    _isFloatingMenuOpen = open;
    Q_EMIT changed();
}

void ChatScreenLayout::toggleFloatingMenuLater()
{
    _services.clock().singleShot(0, this, [this] {
        // Reads the flag when the callback runs, so two calls in one frame cancel out.
        if (_context.mounted())
            setFloatingMenuOpen(!_isFloatingMenuOpen);
    });
}

void ChatScreenLayout::setKeyboardVisible(bool visible)
{
    if (!_context.mounted() || visible == _isKeyboardVisible)
        return;
    _isKeyboardVisible = visible;
    Q_EMIT changed();
    if (visible && !_conversation.isEmpty())
        _services.clock().singleShot(100, this, [this] { Q_EMIT scrollToBottomRequested(); });
}

void ChatScreenLayout::setMessagesHeight(double height)
{
    // A height reported for an empty conversation is ignored and the last one stays.
    if (_conversation.isEmpty() || height == _messagesHeight)
        return;
    _messagesHeight = height;
}

void ChatScreenLayout::setLargeScreen(bool large)
{
    if (large == _isLargeScreen)
        return;
    _isLargeScreen = large;
    Q_EMIT changed();
    if (large) {
        _services.clock().singleShot(0, this, [this] {
            if (_context.mounted() && !_isInputFocused)
                Q_EMIT focusInputRequested();
        });
    }
}

void ChatScreenLayout::setInputFocused(bool focused)
{
    _isInputFocused = focused;
    if (focused && !_conversation.isEmpty())
        _services.clock().singleShot(450, this, [this] { Q_EMIT scrollToBottomRequested(); });
    // On a desktop window the input keeps the focus: a click elsewhere
    // hands it straight back.
    if (!focused && _isLargeScreen && !_isKeyboardVisible) {
        _services.clock().singleShot(0, this, [this] {
            if (_context.mounted() && _isLargeScreen && !_isInputFocused)
                Q_EMIT focusInputRequested();
        });
    }
}

} // namespace tovana

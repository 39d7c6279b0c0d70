#pragma once

#include <QObject>

namespace tovana {

class AppServices;
class ChatConversation;
class ChatSessionContext;

// The chat screen's layout flags: the floating menu, the on-screen keyboard,
// the large-screen layout and where the input's focus is. It keeps the input
// focused in a desktop window and asks for the list to follow the keyboard.
class ChatScreenLayout : public QObject
{
    Q_OBJECT
public:
    ChatScreenLayout(AppServices &services, ChatSessionContext &context, ChatConversation &conversation,
                     QObject *parent = nullptr);

    [[nodiscard]] bool isFloatingMenuOpen() const { return _isFloatingMenuOpen; }
    void setFloatingMenuOpen(bool open);
    // Toggles the floating menu after the current frame.
    void toggleFloatingMenuLater();

    [[nodiscard]] bool isKeyboardVisible() const { return _isKeyboardVisible; }
    void setKeyboardVisible(bool visible);

    [[nodiscard]] bool isLargeScreen() const { return _isLargeScreen; }
    void setLargeScreen(bool large);

    void setInputFocused(bool focused);
    void setMessagesHeight(double height);

    // The free space under the last bubble.
    [[nodiscard]] static double spacerHeight(double screenHeight, double messagesHeight, double topPadding,
                                             double bottomInset, bool keyboardVisible);

Q_SIGNALS:
    // A flag above moved.
    void changed();
    void scrollToBottomRequested();
    void focusInputRequested();

private:
    AppServices &_services;
    ChatSessionContext &_context;
    ChatConversation &_conversation;
    // Measured height of the list's content (the page reports it).
    double _messagesHeight = 0.0;
    bool _isFloatingMenuOpen = false;
    bool _isKeyboardVisible = false;
    bool _isLargeScreen = false;
    bool _isInputFocused = false;
};

} // namespace tovana

#pragma once

#include <QObject>
#include <QPointer>

#include <QtQml/qqmlregistration.h>

namespace tovana {

namespace CallKeys {
Q_NAMESPACE

// What one key press on the call screen asks for. `reserved` is a key the
// call keeps for itself without acting on it, so it never reaches anything
// else on the screen.
enum class CallKeyAction {
    none,
    toggleControls,
    toggleMic,
    toggleCamera,
    arrowLeft,
    arrowRight,
    arrowUp,
    arrowDown,
    flipSwapped,
    reserved,
    toggleSelfViewSize,
    toggleCaptions,
    toggleCoach,
    toggleChat,
    switchLayout,
    endCall,
    // Escape in a text field: the field gives the keyboard back to the call.
    leaveTextField,
};
Q_ENUM_NS(CallKeyAction)

// What holds the keyboard focus on the call screen when a key comes.
enum class CallKeyFocus {
    call,
    // A text field: it keeps everything that types or moves its cursor.
    textField,
    // A button reached by Tab: Enter and Space press it.
    control,
};
Q_ENUM_NS(CallKeyFocus)

} // namespace CallKeys

using CallKeyAction = CallKeys::CallKeyAction;
using CallKeyFocus = CallKeys::CallKeyFocus;

// The part of the call screen's state that changes what a key means.
struct CallKeyContext
{
    // The end dialog owns the keyboard like any other dialog.
    bool endDialogOpen = false;
    // A sheet, panel or dialog stands over the call: every key is its own
    // (Escape closes it), and the call acts on none until it has gone.
    bool overlayOpen = false;
};

struct CallKeyDecision
{
    CallKeyAction action = CallKeyAction::none;
    bool handled = false;

    friend bool operator==(const CallKeyDecision &, const CallKeyDecision &) = default;
};

// The call screen's key map for one key-down. A focused text field keeps
// everything that types or moves its cursor (letters, digits, Space, Enter,
// the arrows), and Escape there leaves the field. A focused button keeps
// Enter and Space, which press it. Shortcut chords (Ctrl, Alt, Meta) are
// never the call's; Shift changes nothing.
[[nodiscard]] CallKeyDecision callKeyDecision(int qtKey, Qt::KeyboardModifiers modifiers, CallKeyFocus focus,
                                              const CallKeyContext &context);

// Watches the application's key presses while the call screen is open and
// turns the ones the key map handles into actions. Each press is judged once,
// where it first enters a window; a held key acts once. Keys the map leaves
// alone go on to the focused item untouched, and the focus stays where it is.
class CallKeyFilter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screen")
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool endDialogOpen READ isEndDialogOpen WRITE setEndDialogOpen NOTIFY endDialogOpenChanged)
    Q_PROPERTY(bool overlayOpen READ isOverlayOpen WRITE setOverlayOpen NOTIFY overlayOpenChanged)

public:
    explicit CallKeyFilter(QObject *parent = nullptr);
    ~CallKeyFilter() override;

    [[nodiscard]] bool isActive() const { return _active; }
    // Installs the filter on the application, or takes it off again.
    void setActive(bool active);
    [[nodiscard]] bool isEndDialogOpen() const { return _context.endDialogOpen; }
    void setEndDialogOpen(bool open);
    [[nodiscard]] bool isOverlayOpen() const { return _context.overlayOpen; }
    void setOverlayOpen(bool open);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Whether the application's focus object is a text field.
    [[nodiscard]] static bool isTextFieldFocused();
    // What the application's focus object is to the key map.
    [[nodiscard]] static CallKeyFocus focusKind();

Q_SIGNALS:
    void actionTriggered(tovana::CallKeyAction action);
    void activeChanged();
    void endDialogOpenChanged();
    void overlayOpenChanged();

private:
    bool _active = false;
    CallKeyContext _context;
};

} // namespace tovana

/*
 * Translates Qt key codes into the logical values that shortcuts compare against, trying named
 * keys first, then letters, then other printable keys.
 */
#include "logical_key.h"

namespace tovana {

quint64 LogicalKey::fromQtKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Escape:
        return Escape;
    case Qt::Key_Left:
        return ArrowLeft;
    case Qt::Key_Right:
        return ArrowRight;
    case Qt::Key_Up:
        return ArrowUp;
    case Qt::Key_Down:
        return ArrowDown;
    case Qt::Key_Return:
        return Enter;
    case Qt::Key_Enter:
        return (modifiers & Qt::KeypadModifier) ? NumpadEnter : Enter;
    default:
        break;
    }
    // Key_F is 0x46, so 0x46 - 0x41 + 0x61 gives 0x66, KeyF. Must precede the next test, whose
    // range includes the capitals.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint64(key - Qt::Key_A + 'a');
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return quint64(key);
    // Other keys stay apart from every printable one.
    return 0x100000000ULL + quint64(key & 0xffffff);
}

} // namespace tovana

#pragma once

#include <Qt>
#include <QtGlobal>

namespace tovana {

// Logical key values the shortcuts compare against: the code point for
// printable keys, values from 0x100000000 upwards for the others.
namespace LogicalKey {
inline constexpr quint64 Escape = 0x10000001bULL;
inline constexpr quint64 ArrowLeft = 0x100000302ULL;
inline constexpr quint64 ArrowRight = 0x100000303ULL;
inline constexpr quint64 ArrowUp = 0x100000304ULL;
inline constexpr quint64 ArrowDown = 0x100000301ULL;
inline constexpr quint64 Enter = 0x10000000dULL;
inline constexpr quint64 NumpadEnter = 0x20000020dULL;
inline constexpr quint64 KeyF = 0x66ULL;
inline constexpr quint64 Space = 0x20ULL;
inline constexpr quint64 Equal = 0x3dULL;

// The logical key of a Qt key event (letters in lower case).
[[nodiscard]] quint64 fromQtKey(int key, Qt::KeyboardModifiers modifiers);
} // namespace LogicalKey

} // namespace tovana

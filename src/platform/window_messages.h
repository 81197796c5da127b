// The window procedure's messages: what the desktop's input becomes and
// what the scripted tests send.
#pragma once

#include <cstdint>

enum class MessageKind : uint8_t {
    KeyDown,            // key = virtual-key code
    LeftButtonDown,     // x, y = client position
    LeftButtonUp,
    RightButtonDown,
    RightButtonUp,
    MouseMove,
    Destroy,
    MouseWheel,         // x, y = client position; key = notches as int16_t, > 0 away from the user
};

// Keys held with a key press.
namespace KeyModifier {
inline constexpr uint8_t Shift = 1, Control = 2;
}

struct Message {
    MessageKind kind;
    uint16_t key = 0;
    int16_t x = 0, y = 0;
    uint8_t modifiers = 0;      // KeyModifier bits, for KeyDown
};

// Virtual-key codes the window procedure uses beyond the table's.
namespace VirtualKey {
inline constexpr uint16_t Tab = 0x09, Escape = 0x1B, Space = 0x20;
inline constexpr uint16_t KeypadPlus = 0x6B, KeypadMinus = 0x6D;
inline constexpr uint16_t F1 = 0x70, F12 = 0x7B;
inline constexpr uint16_t M = 0x4D, N = 0x4E, S = 0x53, X = 0x58;
inline constexpr uint16_t A = 0x41, Z = 0x5A, P = 0x50, Y = 0x59;
inline constexpr uint16_t L = 0x4C;
inline constexpr uint16_t F10 = 0x79, Print = 0x2C;
} // namespace VirtualKey

// The window procedure: messages become panel presses, drags and commands.
#pragma once

#include <cstdint>

struct Program;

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

// The pipe's segment counts, indexed by the "Lp segs cn" state.
inline constexpr int32_t kPipeSegmentCounts[4] = {2, 4, 8, 11};

// Handles one message, then runs the command it queued (if any).
void HandleMessage(Program& program, const Message& message);

// Runs the command with the given button id (1 .. 34); ids without a command do nothing.
void RunCommand(Program& program, int id);

// A file dropped on the window replaces the object as key N does, without the dialog.
void DropObjectFile(Program& program, const char* path);

// Scrolls the texture by (dx, dy) texels: rows first, then columns; texels not
// overwritten keep their values. Steps of 512 or more move nothing.
void ScrollTexture(uint32_t* texture, int dx, int dy);

// The window procedure: messages become panel presses, drags and commands.
#pragma once

#include "platform/window_messages.h"

#include <cstdint>

struct Program;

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

// The window procedure: messages become panel presses, drags and commands.
#pragma once

#include "platform/window_messages.h"

#include <cstdint>

struct Program;

// Handles one message, then runs the command it queued (if any).
void HandleMessage(Program& program, const Message& message);

// Runs the command with the given button id (1 .. 34); ids without a command do nothing.
void RunCommand(Program& program, int id);

// A file dropped on the window replaces the object as key N does, without the dialog.
void DropObjectFile(Program& program, const char* path);


// The window procedure: messages become panel presses, drags and commands
// (shell/commands.h runs them).
#pragma once

#include "platform/window_messages.h"

#include <cstdint>

struct Program;

// Handles one message, then runs the command it queued (if any).
void HandleMessage(Program& program, const Message& message);


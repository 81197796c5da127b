// One turn of the main loop and the model names it prints.
#pragma once

#include "render/model_traits.h"

struct FrameRecords;
struct Program;

constexpr int kModelNameLength = 36;
constexpr int kModelCount = kDrawModelCount;
// 36 characters each, blank padded, no terminator needed.
extern const char kModelNames[kModelCount][kModelNameLength + 1];

// The records of the program one frame reads and writes, with the editors'
// state read now.
FrameRecords FrameRecordsOf(Program& program);
// Draws one frame of the program's view into its FrameBuffer.
void RenderFrame(Program& program);

// Steps 1 to 4 of a turn: the frame (or the pipe's edit frame), the edit
// markers when editing, and the rotation advance.
void RunTurn(Program& program);

// Step 4 alone: the angles follow the drag or advance by the "run / stop" step.
void AdvanceRotation(Program& program);

// Steps 5 and 6: present the view at (0, 30) and the panel, print the name.
void PresentTurn(Program& program);

// Step 7: whether the turn ends with the 3 ms sleep.
bool TurnSleeps(const Program& program);

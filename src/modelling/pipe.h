// The long pipe: its control polygon, the curve editor and the tube.
#pragma once

#include "scene/types.h"

#include <cstdint>

constexpr int kMaxPipeControlPoints = 34;     // 3 x 11 + 1

struct PipeState {
    int32_t PipeSegments = 8;
    Float3 PipeControlPoints[kMaxPipeControlPoints + 2] = {};
    Float3 PipeViewControlPoints[kMaxPipeControlPoints + 2] = {};
};

// Writes the 3S + 1 points (cos a, sin a, 0) with a = k pi / ((3S + 1) div 2).
void MakePipeCircle(PipeState& pipe);

struct Program;

// The "Long pipe" command by its new state: "edit" fits the control polygon,
// "calc" builds the tube as the new Mesh, "off " re-creates the "cur object".
void LongPipeCommand(Program& program);

// One main-loop turn of the curve editor (instead of RenderFrame).
void RunPipeEditFrame(Program& program);

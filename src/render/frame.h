// RenderFrame: one frame of the 3D view, and its helpers.
#pragma once

#include <cstdint>

struct Program;

// Draws one frame into the FrameBuffer (the main loop calls it once per turn).
void RenderFrame(Program& program);

// One pass of the in-place smear: rows 0 and H - 3 black, rows H - 2 and
// H - 1 kept, every other byte avg(avg(below, above), avg(left 4, right 4)) - 1.
void MotionBlur(uint32_t* frameBuffer, int viewWidth, int viewHeight, int passes);

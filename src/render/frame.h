// RenderFrame: one frame of the 3D view, and its helpers.
#pragma once

#include <cstddef>
#include <cstdint>

struct Program;

// Model 20's per-frame layer pool, kept between frames while it is big enough.
struct LayerPool {
    float* slots = nullptr;
    size_t capacity = 0;        // in floats
};

// How the renderer splits its work; the pictures do not depend on it.
struct RenderConfig {
    int bandWorkers = 2;        // models 0 .. 8
    int quarterRowSplits = 1;   // models 15 .. 20: each quarter split into this many row bands
    bool mainThreadWholeView = false;    // models 9 .. 13: one pass over the whole view on the main thread, not bands
    int threads = 0;            // the pool's threads with the caller, and the tasks of the split-free work; 0: fixed counts
};

// Draws one frame into the FrameBuffer (the main loop calls it once per turn).
void RenderFrame(Program& program);

// One pass of the in-place smear: rows 0 and H - 3 black, rows H - 2 and
// H - 1 kept, every other byte avg(avg(below, above), avg(left 4, right 4)) - 1.
void MotionBlur(uint32_t* frameBuffer, int viewWidth, int viewHeight, int passes);

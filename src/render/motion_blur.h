// The motion blur: the in-place smear of the last picture, alone or as a
// chain of row chunks over the pool's tasks.
#pragma once

#include "platform/workers.h"

#include <atomic>
#include <cstdint>

// One pass of the in-place smear: rows 0 and H - 3 black, rows H - 2 and
// H - 1 kept, every other byte avg(avg(below, above), avg(left 4, right 4)) - 1.
void MotionBlur(uint32_t* frameBuffer, int viewWidth, int viewHeight, int passes);

// The smear as a chain of row chunks, one per task. The in-place pass feeds
// every group into the next, so chunk c > 0 cannot know its first row's
// inputs until chunk c - 1 is done. It smears ahead into `scratch` (the
// ZBuffer, cleared afterwards) from the old picture with black standing in
// for the row above and the group before; once chunk c - 1 is final it
// recomputes its rows in place from the true row above until one equals the
// smear ahead. From there on every input fed forward equals the one the
// smear ahead had, so the rest of the chunk is already right and is copied
// over. The averages shrink a difference row by row, but not always to
// nothing: over a flat old value v both v - 1 and v - 2 repeat themselves
// (v - 1 wins where they meet). Black lies below every true value, so the
// smear ahead settles on v - 2 as a flat region entered from darker pixels
// does, which is what pictures mostly hold; a start from the old row settled
// on v - 1 and left many chunks never agreeing. A chunk that never agrees is
// recomputed whole: still right, only slower.
//
// Chunk c spins until chunk c - 1 is done, so the chunks must run as the
// tasks 0 .. chunks - 1 of one RunWorkers call, which claims tasks in index
// order (see its promise in platform/workers.h).
struct BlurChain {
    static constexpr int kMaxChunks = Workers::kMaxThreads + 1;
    uint32_t* fb = nullptr;
    uint32_t* scratch = nullptr;    // at least W x H words
    uint32_t scratchFill = 0;       // what the scratch rows hold afterwards
    int W = 0, H = 0;
    int chunks = 1;
    std::atomic<bool> done[kMaxChunks] = {};

    // Rows 1 .. H - 4 are smeared; chunk c takes [RowOf(c), RowOf(c + 1)),
    // and leaves its scratch rows holding scratchFill (chunk 0 uses none).
    int RowOf(int c) const
    {
        const int rows = H - 4 > 0 ? H - 4 : 0;
        return 1 + int(int64_t(rows) * c / chunks);
    }

    // Task c of the chain: chunk c, with row 0 (c = 0) and row H - 3 (the
    // last chunk) blacked.
    void Run(int c);
};

// Smooth edges: a picture drawn N times larger brought back to its size.
#pragma once

#include <cstdint>

// Box-averages each N x N block of `samples` (4-byte pixels, rows of
// `sampleStride` pixels, the fourth byte alpha) into one pixel of `out`
// (rows of `width`): alpha as the blocks' mean, the other three bytes weighted by
// alpha so that no background colour bleeds into a transparent edge. The
// bytes are averaged one by one, so any order of the three colours works.
void AverageSampleBlocks(const uint8_t* samples, int sampleStride, int n, uint8_t* out, int width, int height);

// Model 20's rows: counting, insertion and shading of the per-pixel layer lists.
#pragma once

#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"

#include <cstdint>

// Every slot starts beyond any face's depth.
constexpr float kEmptyLayerSlot = 60000.1f;
// A fragment's list entry is found by depth within this tolerance.
constexpr float kLayerMatchTolerance = 1.1f;
// At most this many ranks are drawn.
constexpr int kMaxDrawnLayers = 10;
// A null list start: a pixel without a list. List starts are indices into
// the pool (one 32-bit PhongDepth entry per pixel), read only where the
// pixel's count is not 0: the frame writes them for the covered pixels (and
// the null start for the uncovered ones among sixteen with one covered)
// and leaves the rest as they were.
constexpr uint32_t kNoLayerList = 0xFFFFFFFF;

// The pool holds this many slots beyond the last list, so that the
// four-wide rank search may read four slots from any list start.
constexpr int kLayerReadPad = 3;

// What the layer passes read and write.
struct LayerTarget {
    uint8_t* counts;            // PeelBuffer
    uint32_t* listStarts;       // PhongDepth; read only where the count is not 0
    float* pool;                // LayerPool slots
    uint32_t* frameBuffer;
    int width, height;
    // With it, the shading of one region may run while others build and fill
    // their lists: entry 2 y + h is where the lists of half row h (0 left,
    // 1 right, split at W / 2) of row y begin, entry 2 H is the slot count,
    // and each region's rect holds whole half rows. The four-wide reads then
    // stay inside the half row's slots. Without it no one may write the
    // pool while any region shades.
    const uint32_t* halfRowStarts = nullptr;
};

// Adds 1 (saturating at 255) to the count of every pixel the triangle
// covers in rows 1 .. H - 1.
void CountLayersTriangle(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, uint8_t* counts, int viewWidth,
                         int viewHeight);
// The same inside `rect` only: the pixels of the whole-view walk that lie in
// it, so that tasks counting their own rects in face order leave the
// counts of one pass over the whole view.
void CountLayersTriangleIn(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, ClipRect rect, uint8_t* counts,
                           int viewWidth, int viewHeight);

// What the insertion reads of a corner: its screen position and float depth.
struct LayerCorner {
    ScreenVertex p;
    float z;
};

// Sorts the triangle's depths into the lists of the pixels inside `rect`.
// The pixels and depths are those of the shading walk (WalkPerPixelTriangle
// and SetUpPerPixelSpan), bit for bit, without the other attributes.
void InsertLayerTriangle(const LayerCorner& v0, const LayerCorner& v1, const LayerCorner& v2, ClipRect rect,
                         const LayerTarget& target);

// Adds each fragment's textured light, weighted by its rank, to the pixels
// inside `rect`. Reads the counts and list starts of up to three pixels past
// the span inside the rect, and up to three slots past a list: those of the
// same half row with `halfRowStarts`, else any, and then the pool needs
// kLayerReadPad slots past its last list.
void ShadeLayersTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                         const uint32_t* texture, const PerPixelLights& lights, const LayerTarget& target);
// The same pixel by pixel through the scalar rule (the tests' oracle).
void ShadeLayersTriangleScalar(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                               const uint32_t* texture, const PerPixelLights& lights, const LayerTarget& target);

// The rank of a fragment at depth z in a list of `count` slots: the first
// of the first ten slots within the tolerance; `count` when none matches and
// count < 10; kNotDrawn otherwise.
constexpr int kNotDrawn = -1;
int LayerRank(float z, const float* list, int count);

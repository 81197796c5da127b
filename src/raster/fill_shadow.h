// FillShadow: darkens the floor under one shadow triangle, once per pixel and
// frame (model 0).
#pragma once

#include "raster/raster_target.h"
#include "raster/screen_vertex.h"

#include <cstdint>

struct ShadowTarget {
    uint32_t* frameBuffer;
    uint8_t* shadowMask;    // one byte per pixel: 0 not darkened yet, 1 darkened
    int width, height;
};

constexpr uint32_t kShadowDarkening = 0xFFAFAFAF;   // subtracted byte by byte, stopping at 0
constexpr uint8_t kShadowMaskDarkened = 1;

// Sides in 16.16, rows top-inclusive and bottom-exclusive; row 0 is never
// darkened. Leaves the depth buffer alone.
void FillShadow(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, uint32_t darkening, const ShadowTarget& target);

// The same rows restricted to [ystart, yend), so that workers owning disjoint
// row bands together darken exactly what one FillShadow call does.
void FillShadowRows(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, uint32_t darkening, int ystart, int yend,
                    const ShadowTarget& target);

// Model 0's shadow marks: one bit per pixel (bit x % 64 of word x / 64 of
// the row), rows `stride` 64-bit words apart.
struct ShadowBits {
    uint64_t* words;
    int stride;
    int width, height;
};

constexpr int ShadowBitsStride(int width) { return (width + 63) / 64; }

// What FillShadowRows of many triangles darkens, in two steps: each
// triangle's rows only mark their pixels, and one pass over the rows then
// darkens every marked pixel once. A pixel is darkened when any triangle
// covers it, whatever their order, so the picture is the same; the marks of
// [ystart, yend) must be cleared before the first mark.
void ClearShadowRows(int ystart, int yend, const ShadowBits& marks);
void MarkShadowRows(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, int ystart, int yend, const ShadowBits& marks);
void DarkenMarkedRows(uint32_t darkening, int ystart, int yend, uint32_t* frameBuffer, const ShadowBits& marks);

// The marking and darkening of a floor kept from an earlier frame, in one
// pass: in rows [ystart, yend) from row `first` on, the pixels from column
// `first` on take the kept floor (`floor`, the frame buffer's layout) and
// its depth, darkened where marked; the marked pixels left of `first` are
// darkened in place. Equals drawing that floor over a cleared depth buffer,
// then DarkenMarkedRows.
void DrawKeptFloorRows(const uint32_t* floor, int32_t floorDepth, int first, uint32_t darkening, int ystart,
                       int yend, const RasterTarget& target, const ShadowBits& marks);
void DrawKeptFloorRowsScalar(const uint32_t* floor, int32_t floorDepth, int first, uint32_t darkening, int ystart,
                             int yend, const RasterTarget& target, const ShadowBits& marks);

// One row from xa to xb (either order; xa = xb draws nothing).
void SpanShadow(int32_t y, int32_t xa, int32_t xb, uint32_t darkening, const ShadowTarget& target);
void SpanShadowScalar(int32_t y, int32_t xa, int32_t xb, uint32_t darkening, const ShadowTarget& target);

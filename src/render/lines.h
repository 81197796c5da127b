// The plain drawing helpers of the panel, the editors and the overlays:
// one-colour spans and lines, rectangle outlines and handle squares.
#pragma once

#include "raster/fixed.h"

#include <cstdint>

// A 32-bit bitmap: the address of pixel (0, 0) and the row length in pixels.
struct LineTarget {
    uint32_t* pixels;
    int stride;
};

// Writes `colour` to row y from min(xa, xb) up to max(xa, xb) - 1, or to the
// single pixel xa when xa = xb. No clipping: callers keep it inside.
void DrawSpan(int y, int xa, int xb, LineTarget target, uint32_t colour);

// A line's runs start just below the half pixel, 0x7FFF in 16.16.
constexpr Fix16_16 kLineRunStartBias = 0x7FFF;

// Rows of runs in 16.16: each row from the upper end to the lower gets a run
// of about |dx| / (dy + 1) pixels, at least one. No clipping.
void DrawLine(int x0, int y0, int x1, int y1, LineTarget target, uint32_t colour);
// The same line, writing only its rows in [ystart, yend): each run sits where
// the whole line puts it, so bands drawing their own rows together draw
// DrawLine's pixels.
void DrawLineRows(int x0, int y0, int x1, int y1, LineTarget target, uint32_t colour, int ystart, int yend);

// Four DrawLine calls covering every border pixel from (x1, y1) to (x2, y2)
// inclusive: top, left, bottom, right.
void DrawRectOutline(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, LineTarget target, uint32_t colour);

constexpr uint32_t kHandleYellow = 0x00FFFF00;

// The square of a handle or an edit marker: the 6 x 6 pixels (x - 3, y - 3)
// .. (x + 2, y + 2) set to yellow, and the same entries of the pick buffer to
// `id`. Both bitmaps have `stride` pixels per row. No clipping: callers keep
// the square inside.
void FillMarker(int x, int y, uint32_t id, uint32_t* frameBuffer, uint32_t* pickBuffer, int stride);

// Rounds (x, y) to the nearest integers (ties to even); if 5 < x < xLimit and
// 5 < y < yLimit, sets the 6 x 6 pixels (x - 3, y - 3) .. (x + 2, y + 2) to
// yellow and the same entries of the pick buffer to `id`. Both bitmaps have
// `stride` pixels per row.
void DrawHandle(float x, float y, uint32_t id, int xLimit, int yLimit, uint32_t* frameBuffer,
                uint32_t* pickBuffer, int stride);

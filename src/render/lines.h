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

// a / n truncated toward zero, for n >= 1: as a / n, but through the double
// quotient, which is exact here (the rounded quotient of two 32-bit integers
// never crosses an integer) and costs a fraction of an integer division.
inline int32_t QuotientTowardZero(int32_t a, int32_t n) { return int32_t(double(a) / double(n)); }

// A line's runs start just below the half pixel, 0x7FFF in 16.16.
constexpr Fix16_16 kLineRunStartBias = 0x7FFF;

// Writes `colour` to row y from min(xa, xb) up to max(xa, xb) - 1, or to the
// single pixel xa when xa = xb. No clipping: callers keep it inside.
inline void DrawSpan(int y, int xa, int xb, LineTarget target, uint32_t colour)
{
    uint32_t* row = target.pixels + long(y) * target.stride;
    if (xa == xb) {
        row[xa] = colour;
        return;
    }
    const int lo = xa < xb ? xa : xb;
    const int hi = xa < xb ? xb : xa;
    for (int x = lo; x < hi; ++x)
        row[x] = colour;
}

// Rows of runs in 16.16: each row from the upper end to the lower gets a run
// of about |dx| / (dy + 1) pixels, at least one. No clipping.
void DrawLine(int x0, int y0, int x1, int y1, LineTarget target, uint32_t colour);
// The same line, writing only its rows in [ystart, yend): each run sits where
// the whole line puts it, so bands drawing their own rows together draw
// DrawLine's pixels.
// (Inline: model 13 draws every edge of an object with it.)
inline void DrawLineRows(int x0, int y0, int x1, int y1, LineTarget target, uint32_t colour, int ystart, int yend)
{
    if (y0 == y1) {
        if (y0 >= ystart && y0 < yend)
            DrawSpan(y0, x0, x1, target, colour);
        return;
    }
    // P is the lower end (larger y), Q the upper.
    const bool firstIsLower = y0 > y1;
    const int px = firstIsLower ? x0 : x1, py = firstIsLower ? y0 : y1;
    const int qx = firstIsLower ? x1 : x0, qy = firstIsLower ? y1 : y0;
    const int from = qy > ystart ? qy : ystart;
    const int last = py < yend - 1 ? py : yend - 1;
    if (from > last)
        return;
    const Fix16_16 slope = QuotientTowardZero(ToFix16_16(px - qx), py - qy + 1);
    // The 16.16 x after k rows is the start plus k slopes, wrapping as the
    // row-by-row adds do, so the rows above the band are jumped over.
    Fix16_16 x = WrapAdd(WrapAdd(ToFix16_16(qx), kLineRunStartBias), WrapMul(slope, from - qy));
    for (int y = from; y <= last; ++y) {
        const Fix16_16 next = WrapAdd(x, slope);
        DrawSpan(y, FloorFix16_16(x), FloorFix16_16(next), target, colour);
        x = next;
    }
}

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

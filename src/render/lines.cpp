// One-colour spans, lines, rectangle outlines and handle squares.
#include "render/lines.h"

#include "raster/fixed.h"
#include "raster/simd.h"

#include <algorithm>
#include <climits>

namespace {
constexpr int kHandleHalf = 3;      // a handle covers x - 3 .. x + 2
constexpr int kHandleSize = 6;
constexpr int kHandleMinExclusive = 5;
} // namespace

void DrawSpan(int y, int xa, int xb, LineTarget target, uint32_t colour)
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

void DrawLine(int x0, int y0, int x1, int y1, LineTarget target, uint32_t colour)
{
    DrawLineRows(x0, y0, x1, y1, target, colour, INT_MIN, INT_MAX);
}

void DrawLineRows(int x0, int y0, int x1, int y1, LineTarget target, uint32_t colour, int ystart, int yend)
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
    const int from = std::max(qy, ystart);
    const int last = std::min(py, yend - 1);
    if (from > last)
        return;
    const Fix16_16 slope = DivTrunc(ToFix16_16(px - qx), py - qy + 1);
    // The 16.16 x after k rows is the start plus k slopes, wrapping as the
    // row-by-row adds do, so the rows above the band are jumped over.
    Fix16_16 x = WrapAdd(WrapAdd(ToFix16_16(qx), kLineRunStartBias), WrapMul(slope, from - qy));
    for (int y = from; y <= last; ++y) {
        const Fix16_16 next = WrapAdd(x, slope);
        DrawSpan(y, FloorFix16_16(x), FloorFix16_16(next), target, colour);
        x = next;
    }
}

void DrawRectOutline(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, LineTarget target, uint32_t colour)
{
    DrawLine(x1, y1, x2, y1, target, colour);
    DrawLine(x1, y1, x1, y2, target, colour);
    DrawLine(x1, y2, x2, y2, target, colour);
    DrawLine(x2, y1, x2, y2, target, colour);
}

void DrawHandle(float fx, float fy, uint32_t id, int xLimit, int yLimit, uint32_t* frameBuffer,
                uint32_t* pickBuffer, int stride)
{
    const int x = RoundToInt(fx), y = RoundToInt(fy);
    if (!(kHandleMinExclusive < x && x < xLimit && kHandleMinExclusive < y && y < yLimit))
        return;
    FillMarker(x, y, id, frameBuffer, pickBuffer, stride);
}

void FillMarker(int x, int y, uint32_t id, uint32_t* frameBuffer, uint32_t* pickBuffer, int stride)
{
    for (int r = 0; r < kHandleSize; ++r) {
        const long row = long(y - kHandleHalf + r) * stride;
        for (int c = 0; c < kHandleSize; ++c) {
            frameBuffer[row + x - kHandleHalf + c] = kHandleYellow;
            pickBuffer[row + x - kHandleHalf + c] = id;
        }
    }
}

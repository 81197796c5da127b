// One-colour spans, lines, rectangle outlines and handle squares.
#include "render/lines.h"

#include "raster/fixed.h"
#include "base/simd.h"

#include <algorithm>
#include <climits>

namespace {
constexpr int kHandleHalf = 3;      // a handle covers x - 3 .. x + 2
constexpr int kHandleSize = 6;
constexpr int kHandleMinExclusive = 5;
} // namespace

// The open row range leaves only the line's own ends to limit the rows, and INT_MAX keeps the yend
// - 1 in DrawLineRows from overflowing.
void DrawLine(int x0, int y0, int x1, int y1, LineTarget target, uint32_t colour)
{
    DrawLineRows(x0, y0, x1, y1, target, colour, INT_MIN, INT_MAX);
}

void DrawRectOutline(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, LineTarget target, uint32_t colour)
{
    // Horizontal runs stop one pixel short of their larger x, while vertical lines include both
    // end rows. With x1 = 10 and x2 = 14 the top writes 10 to 13, and the right side supplies
    // column 14.
    DrawLine(x1, y1, x2, y1, target, colour);
    DrawLine(x1, y1, x1, y2, target, colour);
    DrawLine(x1, y2, x2, y2, target, colour);
    DrawLine(x2, y1, x2, y2, target, colour);
}

void DrawHandle(float fx, float fy, uint32_t id, int xLimit, int yLimit, uint32_t* frameBuffer,
                uint32_t* pickBuffer, int stride)
{
    const int x = RoundToInt(fx), y = RoundToInt(fy);
    // FillMarker does not clip, so the test must come first. The smallest x accepted is 6, whose
    // square starts at column 3.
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

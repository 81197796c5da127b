// The buffers a filler draws into: the picture and the depth buffer.
#pragma once

#include "base/simd.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The depth buffer holds 32-bit words read as int32 (models 0 .. 8, 11, 12)
// or as float (model 10); the build disables strict aliasing, so both views
// of the same words are well defined.
struct RasterTarget {
    uint32_t* frameBuffer;  // width x height pixels, rows top to bottom
    uint32_t* zBuffer;      // the same layout, one depth word per pixel
    int width;              // W, a multiple of 4
    int height;             // H, even
};

inline int32_t* IntDepthRow(const RasterTarget& t, int y)
{
    return reinterpret_cast<int32_t*>(t.zBuffer) + size_t(y) * size_t(t.width);
}
inline float* FloatDepthRow(const RasterTarget& t, int y)
{
    return reinterpret_cast<float*>(t.zBuffer) + size_t(y) * size_t(t.width);
}
inline uint32_t* PixelRow(const RasterTarget& t, int y) { return t.frameBuffer + size_t(y) * size_t(t.width); }

// Asks for the cache lines of row y's depths and pixels between columns xa
// and xb (either order, clamped to the view) ahead of their use. The walks
// call it a few rows ahead with the current row's ends, which the rows below
// differ from by a little: the depth loads of a span otherwise wait on memory
// for most of its time.
constexpr int kPrefetchRowsAhead = 4;
constexpr int kPixelsPerLine = 16;          // 64-byte lines of 32-bit entries
constexpr int kPrefetchLinesPerRow = 4;
inline void PrefetchRow(const RasterTarget& t, int y, int32_t xa, int32_t xb)
{
    if (y < 0 || y >= t.height)
        return;
    const int32_t lo = std::max(std::min(xa, xb), 0);
    const int32_t hi = std::min({std::max(xa, xb), t.width - 1, lo + kPrefetchLinesPerRow * kPixelsPerLine});
    const size_t row = size_t(y) * size_t(t.width);
    for (int32_t x = lo; x <= hi; x += kPixelsPerLine) {
        Prefetch(t.zBuffer + row + size_t(x));
        Prefetch(t.frameBuffer + row + size_t(x));
    }
}

// The buffers a filler draws into: the picture and the depth buffer.
#pragma once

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

inline size_t PixelIndex(const RasterTarget& t, int y, int x) { return size_t(y) * size_t(t.width) + size_t(x); }
inline int32_t* IntDepthRow(const RasterTarget& t, int y)
{
    return reinterpret_cast<int32_t*>(t.zBuffer) + size_t(y) * size_t(t.width);
}
inline float* FloatDepthRow(const RasterTarget& t, int y)
{
    return reinterpret_cast<float*>(t.zBuffer) + size_t(y) * size_t(t.width);
}
inline uint32_t* PixelRow(const RasterTarget& t, int y) { return t.frameBuffer + size_t(y) * size_t(t.width); }

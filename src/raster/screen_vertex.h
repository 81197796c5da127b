// A triangle corner as the fillers receive it.
#pragma once

#include "raster/simd.h"
#include "scene/types.h"

#include <cstdint>

// x and y of a ViewPositions entry, each rounded to nearest (ties to even,
// out-of-range giving INT32_MIN) and saturated to signed 16 bits.
struct ScreenVertex {
    int16_t x, y;
};

inline ScreenVertex MakeScreenVertex(Float3 viewPosition)
{
    return ScreenVertex{SaturateToInt16(RoundToInt(viewPosition.x)), SaturateToInt16(RoundToInt(viewPosition.y))};
}

// The integer depth: z rounded to nearest even into int32, reduced to its low
// 16 bits and read as signed.
inline int16_t IntegerDepth(float z) { return int16_t(uint16_t(uint32_t(RoundToInt(z)))); }

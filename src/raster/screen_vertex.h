// A triangle corner as the fillers receive it.
#pragma once

#include "base/simd.h"
#include "base/types.h"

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

// The BumpMap's per-texel slopes for the bump-shifted lookup.
#include "materials/bump_slopes.h"

#include "base/slope_packing.h"

void BuildBumpSlopes(const uint8_t* bumpMap, uint32_t* slopes)
{
    for (int32_t i = 0; i < kMapTexels; ++i) {
        const int32_t gh = int32_t(bumpMap[WrapMapIndex(i + kLeftNeighbour)]) -
                           int32_t(bumpMap[WrapMapIndex(i + kRightNeighbour)]);
        const int32_t gv = int32_t(bumpMap[WrapMapIndex(i + kUpperNeighbour)]) -
                           int32_t(bumpMap[WrapMapIndex(i + kLowerNeighbour)]);
        slopes[i] = PackSlope(gh, gv);
    }
}

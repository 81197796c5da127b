// The bump-shifted environment lookup of models 4 and 8.
#pragma once

#include "base/maps.h"
#include "base/slope_packing.h"
#include "raster/fixed.h"
#include "base/simd.h"
#include "raster/span_common.h"

#include <cstdint>

constexpr uint32_t kOffMapPixel = 0;        // a lookup pushed off the EnvMap is black, byte 3 too
constexpr int32_t kOutsideMapBits = ~kMapCoordMax;  // set in any value outside 0 .. 511

// The EnvMap texel seen through the bump at texture coordinates (tu, tv) and
// environment coordinates (eu, ev), all 24.8: gh = left - right height,
// gv = upper - lower height; column (ev >> 8) + gh, row (eu >> 8) + gv; black
// when either leaves 0 .. 511. Sets `onMap` to whether it stayed on the map.
inline uint32_t BumpedEnvTexel(const uint8_t* bumpMap, const uint32_t* envMap, Fix24_8 tu, Fix24_8 tv, Fix24_8 eu,
                               Fix24_8 ev, bool& onMap)
{
    const int32_t i = WrapAdd(WrapShiftLeft(FloorFix24_8(tv), kMapShift), FloorFix24_8(tu));
    const int32_t gh = int32_t(bumpMap[WrapMapIndex(WrapAdd(i, kLeftNeighbour))]) -
                       int32_t(bumpMap[WrapMapIndex(WrapAdd(i, kRightNeighbour))]);
    const int32_t gv = int32_t(bumpMap[WrapMapIndex(WrapAdd(i, kUpperNeighbour))]) -
                       int32_t(bumpMap[WrapMapIndex(WrapAdd(i, kLowerNeighbour))]);
    const int32_t column = WrapAdd(FloorFix24_8(ev), gh);
    const int32_t row = WrapAdd(FloorFix24_8(eu), gv);
    onMap = column >= 0 && column <= kMapCoordMax && row >= 0 && row <= kMapCoordMax;
    return onMap ? envMap[MapIndex(row, column)] : kOffMapPixel;
}

inline I32x4 GatherHeights(const uint8_t* bumpMap, I32x4 index)
{
    return MakeI32x4(bumpMap[Lane<0>(index)], bumpMap[Lane<1>(index)], bumpMap[Lane<2>(index)],
                     bumpMap[Lane<3>(index)]);
}

// The shifted EnvMap lookup of four lanes from their gh and gv: column
// (ev >> 8) + gh, row (eu >> 8) + gv, black off the map.
[[gnu::always_inline]] inline I32x4 EnvTexelsAtSlope(const uint32_t* envMap, I32x4 gh, I32x4 gv, I32x4 eu, I32x4 ev,
                                                     I32x4& onMap)
{
    const I32x4 column = ShiftRightArith<kFix24_8Shift>(ev) + gh;
    const I32x4 row = ShiftRightArith<kFix24_8Shift>(eu) + gv;
    onMap = CmpEq((column | row) & Splat(kOutsideMapBits), ZeroI());
    const I32x4 texels = GatherTexels(envMap, (ShiftLeft<kMapShift>(row) + column) & Splat(kMapTexelMask));
    return texels & onMap;
}

// Four lanes of BumpedEnvTexel with gh and gv read from the table of
// BuildBumpSlopes: one word per lane instead of four heights.
[[gnu::always_inline]] inline I32x4 BumpedEnvTexelsAtIndex(const uint32_t* slopes, const uint32_t* envMap,
                                                           I32x4 texelIndex, I32x4 eu, I32x4 ev, I32x4& onMap)
{
    const I32x4 packed = GatherTexels(slopes, texelIndex);
    const I32x4 gh = ShiftRightArith<16>(ShiftLeft<16>(packed));
    const I32x4 gv = ShiftRightArith<16>(packed);
    return EnvTexelsAtSlope(envMap, gh, gv, eu, ev, onMap);
}
[[gnu::always_inline]] inline I32x4 BumpedEnvTexelsFromSlopes(const uint32_t* slopes, const uint32_t* envMap, I32x4 tu,
                                                              I32x4 tv, I32x4 eu, I32x4 ev, I32x4& onMap)
{
    return BumpedEnvTexelsAtIndex(slopes, envMap, TexelIndex(tu, tv), eu, ev, onMap);
}

// Four lanes of BumpedEnvTexel; `onMap` gets all ones in the lanes that stayed
// on the map (the others hold kOffMapPixel).
[[gnu::always_inline]] inline I32x4 BumpedEnvTexels(const uint8_t* bumpMap, const uint32_t* envMap, I32x4 tu, I32x4 tv, I32x4 eu, I32x4 ev,
                             I32x4& onMap)
{
    const I32x4 mask = Splat(kMapTexelMask);
    const I32x4 i = ShiftLeft<kMapShift>(ShiftRightArith<kFix24_8Shift>(tv)) + ShiftRightArith<kFix24_8Shift>(tu);
    const I32x4 gh = GatherHeights(bumpMap, (i + Splat(kLeftNeighbour)) & mask) -
                     GatherHeights(bumpMap, (i + Splat(kRightNeighbour)) & mask);
    const I32x4 gv = GatherHeights(bumpMap, (i + Splat(kUpperNeighbour)) & mask) -
                     GatherHeights(bumpMap, (i + Splat(kLowerNeighbour)) & mask);
    return EnvTexelsAtSlope(envMap, gh, gv, eu, ev, onMap);
}

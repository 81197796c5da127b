// Small pieces the span routines share: channel clamps, the interleave of
// channel lanes into pixels, texel indices and gathers.
#pragma once

#include "base/maps.h"
#include "raster/fixed.h"
#include "base/simd.h"

#include <cstdint>

constexpr int32_t kChannelMax = 255;
constexpr uint32_t kChannelMask = 0xFF;
constexpr int kBitsPerChannel = 8;
constexpr int32_t kAllLaneBits = -1;            // a set mask lane
// Channel k (0 blue, 1 green, 2 red, 3 the fourth byte) of a pixel.
constexpr int32_t ChannelOf(uint32_t pixel, int k) { return int32_t((pixel >> (kBitsPerChannel * k)) & kChannelMask); }
constexpr uint32_t kOpaqueByte3 = 0xFF000000u;  // byte 3 set to 255
constexpr int kChannelProductShift = 8;         // (a x b) >> 8 of two 0..255 channels: 255 x 255 gives 254

// The integer part of a 24.8 colour accumulator clamped to 0..255: a value that
// rounding pushes slightly below 0 gives 0, never 255.
constexpr int32_t ClampChannel(Fix24_8 acc)
{
    const int32_t c = FloorFix24_8(acc);
    return c < 0 ? 0 : (c > kChannelMax ? kChannelMax : c);
}

constexpr uint32_t PackBgr(int32_t blue, int32_t green, int32_t red)
{
    return uint32_t(blue) | (uint32_t(green) << kBitsPerChannel) | (uint32_t(red) << (2 * kBitsPerChannel));
}

// Texel index of 24.8 coordinates: (v >> 8) x 512 + (u >> 8), modulo 262,144
// (also for negative indices).
constexpr int TexelIndex(Fix24_8 u, Fix24_8 v)
{
    return WrapMapIndex(WrapAdd(WrapShiftLeft(FloorFix24_8(v), kMapShift), FloorFix24_8(u)));
}
inline I32x4 TexelIndex(I32x4 u, I32x4 v)
{
    return (ShiftLeft<kMapShift>(ShiftRightArith<kFix24_8Shift>(v)) + ShiftRightArith<kFix24_8Shift>(u)) &
           Splat(kMapTexelMask);
}

// Byte-wise (a x b) >> 8 of two pixels' four channels.
constexpr uint32_t ModulatePixel(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k)
        out |= uint32_t((ChannelOf(a, k) * ChannelOf(b, k)) >> kChannelProductShift) << (kBitsPerChannel * k);
    return out;
}
// The same for four pixels in 16-bit lanes: widen the bytes to words,
// multiply (at most 65,025, so the low 16 bits are the product), shift, pack.
inline I32x4 ModulatePixels(I32x4 a, I32x4 b)
{
    const I32x4 lo = ShiftRightLogical16<kChannelProductShift>(MulLowU16(WidenLowBytes(a), WidenLowBytes(b)));
    const I32x4 hi = ShiftRightLogical16<kChannelProductShift>(MulLowU16(WidenHighBytes(a), WidenHighBytes(b)));
    return PackU8Saturate(lo, hi);
}

// Channel lanes of blue, green and red, each held to 0..255, packed into
// four pixels with byte 3 = 0. Plain form: Clamp(b, 0, 255) | Clamp(g, 0,
// 255) << 8 | Clamp(r, 0, 255) << 16. The signed pack to 16 bits keeps the
// order of any int32 and the unsigned pack to bytes then clamps to 0..255;
// the bytes come out channel by channel and are turned pixel by pixel.
inline I32x4 PackColour4(I32x4 b, I32x4 g, I32x4 r)
{
    const I32x4 bytes = PackU8Saturate(PackI16Saturate(b, g), PackI16Saturate(r, ZeroI()));
    return ShuffleBytes(bytes, MakeBytes(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// PackColour4 for the lanes of I (I32x4, or I32x8 whose packs and shuffle
// work on each half as the four-lane forms on their register).
template <typename I> inline I PackColourLanes(I b, I g, I r)
{
    const I bytes = PackU8Saturate(PackI16Saturate(b, g), PackI16Saturate(r, b - b));
    return ShuffleBytes(bytes, MakeBytes(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// Four pixels from the integer parts of three 24.8 channel accumulators (one
// pixel per lane), each clamped to 0..255 like ClampChannel, byte 3 zero:
// PackColour4 of the shifted channels. Written out in this order, the
// Gouraud rows keep one register move fewer per group than through the call.
inline I32x4 PixelsFromChannels(I32x4 blueAcc, I32x4 greenAcc, I32x4 redAcc)
{
    const I32x4 bg = PackI16Saturate(ShiftRightArith<kFix24_8Shift>(blueAcc), ShiftRightArith<kFix24_8Shift>(greenAcc));
    const I32x4 r0 = PackI16Saturate(ShiftRightArith<kFix24_8Shift>(redAcc), ZeroI());
    const I32x4 planar = PackU8Saturate(bg, r0);    // b0..b3 g0..g3 r0..r3 0 0 0 0
    return ShuffleBytes(planar, MakeBytes(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
}

// Four texels of `table` at the four lanes of `index` (already inside the
// table, so not negative). The indices leave the register as two pairs: the
// bump models' two dependent gathers a group measured 2-11 % faster a frame
// than with one extraction a lane.
inline I32x4 GatherTexels(const uint32_t* table, I32x4 index)
{
    const LanePairs i = LanePairsOf(index);
    return MakeI32x4(int32_t(table[uint32_t(i.low)]), int32_t(table[i.low >> 32]), int32_t(table[uint32_t(i.high)]),
                     int32_t(table[i.high >> 32]));
}

// Lane i of a run that starts at `start` and moves `step` per pixel:
// start + i x step, wrapping like the rules' 32-bit adds.
inline I32x4 RunLanes(int32_t start, int32_t step) { return Splat(start) + Lanes0123() * Splat(step); }
inline I32x4 RunStride(int32_t step) { return Splat(WrapMul(step, 4)); }

// The per-pixel step of a 24.8 value over a run of n pixels in single
// precision: the integer difference converted to float, divided exactly and
// rounded to nearest (ties to even).
inline Fix24_8 RoundedRunStep(Fix24_8 from, Fix24_8 to, int32_t n) { return RoundToInt(float(WrapSub(to, from)) / float(n)); }
// RoundedRunStep of four values at once: per lane the same wrapping
// difference, conversion, division and rounding, so the same steps.
inline I32x4 RoundedRunSteps(I32x4 from, I32x4 to, int32_t n) { return RoundToInt(ToFloat(to - from) / Splat(float(n))); }

// ---- groups of four pixels -------------------------------------------------
//
// A row is processed in groups of four from its first pixel. The last group
// of a row may be partial: its lanes past the row's end are masked off, and
// it is only taken while it stays inside the view's row (x + 4 <= W), so a
// group never touches the next row, which may belong to another region. The
// pixels left at the view's right edge go through the scalar rule.
constexpr int32_t kGroupLanes = 4;
constexpr int kAllLanes = 0xF;

// Lanes 0 .. n - 1 set, for n in 1 .. 4.
inline I32x4 FirstLanes(int32_t n) { return CmpLt(Lanes0123(), Splat(n)); }

// Whether the group at x may be taken four-wide, and its lanes inside [.., x2).
inline bool GroupFits(int32_t x, int32_t x2, int width) { return x < x2 && x + kGroupLanes <= width; }
inline I32x4 LanesInside(I32x4 pass, int32_t x, int32_t x2)
{
    return x + kGroupLanes <= x2 ? pass : pass & FirstLanes(x2 - x);
}

// Writes a group's depths and pixels where `pass` is set. When every lane
// passes, the old pixels are not needed: plain stores skip the read of the
// picture, the common case inside a face.
inline void StoreGroup(I32x4 pass, void* depth, I32x4 z, I32x4 stored, uint32_t* pixels, I32x4 colour)
{
    if (MoveMask(pass) == kAllLanes) {
        StoreI(depth, z);
        StoreI(pixels, colour);
    } else {
        StoreI(depth, Select(pass, z, stored));
        StoreWhere(pass, pixels, colour);
    }
}

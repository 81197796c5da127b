// The fixed-point formats of the fillers and line routines.
//
// Each format is a signed 32-bit integer holding a value times 2^fraction.
// The integer part is always the arithmetic shift right, which rounds toward
// minus infinity (negatives too). Products that the rules call "signed 32-bit
// products" wrap modulo 2^32: they are formed in unsigned arithmetic so the
// wrap is defined, then read back as signed.
#pragma once

#include <cstdint>

// Signed 32-bit product, wrapping modulo 2^32.
constexpr int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
constexpr int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
constexpr int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
// Shift left that multiplies by 2^bits, wrapping modulo 2^32 (no UB for negatives).
constexpr int32_t WrapShiftLeft(int32_t a, int bits) { return int32_t(uint32_t(a) << bits); }
// Signed 32-bit division truncated toward zero; x / 0 is taken as 0 and
// INT32_MIN / -1 as INT32_MIN, so no input traps.
constexpr int32_t DivTrunc(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    if (b == -1)
        return WrapSub(0, a);
    return a / b;
}

// 24.8: edge positions, depths, colours and texel coordinates of the
// integer-depth fillers. Range +-8,388,607 with 8 fraction bits.
using Fix24_8 = int32_t;
constexpr int kFix24_8Shift = 8;
constexpr Fix24_8 ToFix24_8(int32_t v) { return WrapShiftLeft(v, kFix24_8Shift); }
constexpr int32_t FloorFix24_8(Fix24_8 v) { return v >> kFix24_8Shift; }
static_assert(FloorFix24_8(-1) == -1, "arithmetic shift floors negatives");

// 22.10: the sides' x of FillFlat and of the per-pixel fillers. The widest
// value is a side's x difference, two 16-bit screen x apart (at most 65,535),
// times 1,024: 27 bits with the sign.
using Fix22_10 = int32_t;
constexpr int kFix22_10Shift = 10;
constexpr Fix22_10 ToFix22_10(int32_t v) { return WrapShiftLeft(v, kFix22_10Shift); }
constexpr int32_t FloorFix22_10(Fix22_10 v) { return v >> kFix22_10Shift; }
static_assert(FloorFix22_10(-1) == -1, "arithmetic shift floors negatives");
static_assert(int64_t(65535) << kFix22_10Shift < INT32_MAX);

// 25.7: the depth of model 6 (integer depth times 128). The widest value is
// a side's depth difference, two 16-bit depths apart (at most 65,535), times
// 128: 24 bits with the sign.
using Fix25_7 = int32_t;
constexpr int kFix25_7Shift = 7;
constexpr Fix25_7 ToFix25_7(int32_t v) { return WrapShiftLeft(v, kFix25_7Shift); }
static_assert(int64_t(65535) << kFix25_7Shift < INT32_MAX);

// 16.16: the slopes of DrawLine and FillShadow. A screen x of at most 32,767
// times 65,536 fits in 31 bits.
using Fix16_16 = int32_t;
constexpr int kFix16_16Shift = 16;
constexpr Fix16_16 ToFix16_16(int32_t v) { return WrapShiftLeft(v, kFix16_16Shift); }
constexpr int32_t FloorFix16_16(Fix16_16 v) { return v >> kFix16_16Shift; }
static_assert(int64_t(32767) * 65536 < INT32_MAX);

// The truncated reciprocal of the Gouraud walk: 32768 / d, then
// (delta x r) >> 7 gives the per-step change in 24.8.
constexpr int32_t kGouraudReciprocalNumerator = 32768;

// Eight-lane AVX2 helpers: the only place that calls _mm256_ intrinsics.
//
// Only the translation units built for AVX2 include this header (they are
// compiled with -mavx2 and -fno-weak, so nothing they emit can stand in for a
// four-wide function the rest of the program calls); the program runs them
// only where the processor has AVX2 and its eight-lane approximations give
// the four-lane bits (base/approx_fingerprint.h).
//
// F32x8 and I32x8 mirror F32x4 and I32x4 lane for lane: every operation
// here gives in each lane the bits its four-lane namesake gives. The byte
// packs and shuffles work on each 128-bit half as the four-lane forms do on
// their register, so pixels 0..3 come from the low half and 4..7 from the
// high half.
#pragma once

#if !defined(__AVX2__)
#error "base/simd8.h is for the translation units built with -mavx2"
#endif

#include "base/simd.h"

#include <immintrin.h>

#include <cstdint>

struct I32x8 {
    __m256i v;
};
struct F32x8 {
    __m256 v;
};

// ---- construction, loads, stores and halves -----------------------------------

inline I32x8 Splat8(int32_t a) { return {_mm256_set1_epi32(a)}; }
inline F32x8 Splat8(float a) { return {_mm256_set1_ps(a)}; }
inline I32x8 Lanes01234567() { return {_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)}; }

inline I32x8 LoadI8(const void* p) { return {_mm256_loadu_si256(static_cast<const __m256i*>(p))}; }
inline void StoreI8(void* p, I32x8 a) { _mm256_storeu_si256(static_cast<__m256i*>(p), a.v); }
inline F32x8 LoadF8(const float* p) { return {_mm256_loadu_ps(p)}; }
inline void StoreF8(float* p, F32x8 a) { _mm256_storeu_ps(p, a.v); }

// Stores the lanes whose mask lane is all ones; the others keep memory as it
// was (read and written back, like the four-lane StoreWhere).
inline void StoreWhere(I32x8 mask, void* p, I32x8 a)
{
    const __m256i old = _mm256_loadu_si256(static_cast<const __m256i*>(p));
    _mm256_storeu_si256(static_cast<__m256i*>(p), _mm256_blendv_epi8(old, a.v, mask.v));
}

// Lanes 0..3 from lo, 4..7 from hi; and the halves back.
inline I32x8 Combine(I32x4 lo, I32x4 hi) { return {_mm256_inserti128_si256(_mm256_castsi128_si256(lo.v), hi.v, 1)}; }
inline F32x8 Combine(F32x4 lo, F32x4 hi) { return {_mm256_insertf128_ps(_mm256_castps128_ps256(lo.v), hi.v, 1)}; }
inline I32x4 LowHalf(I32x8 a) { return {_mm256_castsi256_si128(a.v)}; }
inline I32x4 HighHalf(I32x8 a) { return {_mm256_extracti128_si256(a.v, 1)}; }
inline F32x8 SplatLanes(F32x4 a) { return {_mm256_broadcastss_ps(a.v)}; }     // lane 0 of a in every lane

// Lanes 0..3 of a and of b (the low halves), and lanes 4..7 of each.
inline F32x8 LowHalves(F32x8 a, F32x8 b) { return {_mm256_permute2f128_ps(a.v, b.v, 0x20)}; }
inline F32x8 HighHalves(F32x8 a, F32x8 b) { return {_mm256_permute2f128_ps(a.v, b.v, 0x31)}; }
// Transpose4 of the low halves of a, b, c, d and of their high halves.
inline void Transpose4InHalves(F32x8& a, F32x8& b, F32x8& c, F32x8& d)
{
    const __m256 ab0 = _mm256_unpacklo_ps(a.v, b.v), ab1 = _mm256_unpackhi_ps(a.v, b.v);
    const __m256 cd0 = _mm256_unpacklo_ps(c.v, d.v), cd1 = _mm256_unpackhi_ps(c.v, d.v);
    a.v = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(1, 0, 1, 0));
    b.v = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(3, 2, 3, 2));
    c.v = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(1, 0, 1, 0));
    d.v = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(3, 2, 3, 2));
}
inline F32x4 LowHalf(F32x8 a) { return {_mm256_castps256_ps128(a.v)}; }
inline F32x4 HighHalf(F32x8 a) { return {_mm256_extractf128_ps(a.v, 1)}; }

inline I32x8 AsInt(F32x8 a) { return {_mm256_castps_si256(a.v)}; }

// ---- integer arithmetic -----------------------------------------------------------

inline I32x8 operator+(I32x8 a, I32x8 b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline I32x8 operator-(I32x8 a, I32x8 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline I32x8 operator*(I32x8 a, I32x8 b) { return {_mm256_mullo_epi32(a.v, b.v)}; }
inline I32x8 operator&(I32x8 a, I32x8 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline I32x8 operator|(I32x8 a, I32x8 b) { return {_mm256_or_si256(a.v, b.v)}; }
inline I32x8 AndNot(I32x8 notThis, I32x8 b) { return {_mm256_andnot_si256(notThis.v, b.v)}; }
inline I32x8& operator+=(I32x8& a, I32x8 b) { return a = a + b; }

template <int bits> inline I32x8 ShiftRightArith(I32x8 a) { return {_mm256_srai_epi32(a.v, bits)}; }
template <int bits> inline I32x8 ShiftRightLogical(I32x8 a) { return {_mm256_srli_epi32(a.v, bits)}; }
template <int bits> inline I32x8 ShiftLeft(I32x8 a) { return {_mm256_slli_epi32(a.v, bits)}; }

inline I32x8 CmpLt(I32x8 a, I32x8 b) { return {_mm256_cmpgt_epi32(b.v, a.v)}; }
inline I32x8 CmpGt(I32x8 a, I32x8 b) { return {_mm256_cmpgt_epi32(a.v, b.v)}; }
inline I32x8 CmpEq(I32x8 a, I32x8 b) { return {_mm256_cmpeq_epi32(a.v, b.v)}; }
inline I32x8 Select(I32x8 mask, I32x8 a, I32x8 b) { return {_mm256_blendv_epi8(b.v, a.v, mask.v)}; }
// One bit per 32-bit lane, lane 0 in bit 0.
inline int MoveMask(I32x8 mask) { return _mm256_movemask_ps(_mm256_castsi256_ps(mask.v)); }
inline bool AnyLane(I32x8 mask) { return !_mm256_testz_si256(mask.v, mask.v); }

// The packs, the byte shuffle and the byte adds per 128-bit half, as the
// four-lane forms on each.
inline I32x8 PackI16Saturate(I32x8 a, I32x8 b) { return {_mm256_packs_epi32(a.v, b.v)}; }
inline I32x8 PackU8Saturate(I32x8 a, I32x8 b) { return {_mm256_packus_epi16(a.v, b.v)}; }
// `control` (16 bytes) applies to both halves.
inline I32x8 ShuffleBytes(I32x8 a, I32x4 control) { return {_mm256_shuffle_epi8(a.v, _mm256_broadcastsi128_si256(control.v))}; }
inline I32x8 AddBytesSaturate(I32x8 a, I32x8 b) { return {_mm256_adds_epu8(a.v, b.v)}; }

// ---- float arithmetic -------------------------------------------------------------

inline F32x8 operator+(F32x8 a, F32x8 b) { return {_mm256_add_ps(a.v, b.v)}; }
inline F32x8 operator-(F32x8 a, F32x8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline F32x8 operator*(F32x8 a, F32x8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline F32x8 operator/(F32x8 a, F32x8 b) { return {_mm256_div_ps(a.v, b.v)}; }
inline F32x8& operator+=(F32x8& a, F32x8 b) { return a = a + b; }

// vminps/vmaxps: as the four-lane forms, the second operand when either is NaN.
inline F32x8 Min(F32x8 a, F32x8 b) { return {_mm256_min_ps(a.v, b.v)}; }
inline F32x8 Max(F32x8 a, F32x8 b) { return {_mm256_max_ps(a.v, b.v)}; }
inline F32x8 Abs(F32x8 a) { return {_mm256_and_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)))}; }
// The processor's eight-lane approximations. They are separate instructions
// from the four-lane ones: the program uses them only after checking that
// they give the same bits (EightLaneApproxFingerprint).
inline F32x8 ApproxRcp(F32x8 a) { return {_mm256_rcp_ps(a.v)}; }
inline F32x8 ApproxRsqrt(F32x8 a) { return {_mm256_rsqrt_ps(a.v)}; }

// The ordered, non-signalling predicates of the four-lane cmpltps and friends.
inline I32x8 CmpLt(F32x8 a, F32x8 b) { return AsInt({_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}); }
inline I32x8 CmpLe(F32x8 a, F32x8 b) { return AsInt({_mm256_cmp_ps(a.v, b.v, _CMP_LE_OS)}); }
inline I32x8 CmpGt(F32x8 a, F32x8 b) { return AsInt({_mm256_cmp_ps(a.v, b.v, _CMP_GT_OS)}); }
inline I32x8 CmpGe(F32x8 a, F32x8 b) { return AsInt({_mm256_cmp_ps(a.v, b.v, _CMP_GE_OS)}); }
inline I32x8 CmpEq(F32x8 a, F32x8 b) { return AsInt({_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}); }
inline F32x8 Select(I32x8 mask, F32x8 a, F32x8 b) { return {_mm256_blendv_ps(b.v, a.v, _mm256_castsi256_ps(mask.v))}; }

inline I32x8 RoundToInt(F32x8 a) { return {_mm256_cvtps_epi32(a.v)}; }
inline I32x8 TruncateToInt(F32x8 a) { return {_mm256_cvttps_epi32(a.v)}; }
inline F32x8 ToFloat(I32x8 a) { return {_mm256_cvtepi32_ps(a.v)}; }

// ---- the eight-lane width for code written once for both widths ----------------

template <> struct Lanes<F32x8> {
    using F = F32x8;
    using I = I32x8;
    static constexpr int kCount = 8;
    static constexpr int kAllMask = 0xFF;
    static F SplatF(float a) { return Splat8(a); }
    static I SplatI(int32_t a) { return Splat8(a); }
    static F ZeroF() { return {_mm256_setzero_ps()}; }
    static I ZeroI() { return {_mm256_setzero_si256()}; }
    static I LoadI(const void* p) { return LoadI8(p); }
    static F LoadF(const float* p) { return LoadF8(p); }
    static void StoreI(void* p, I a) { StoreI8(p, a); }
    static void StoreF(float* p, F a) { StoreF8(p, a); }
    // Lanes 0 .. n - 1 set, for n in 0 .. 8.
    static I FirstLanes(int32_t n) { return CmpLt(Lanes01234567(), Splat8(n)); }
    static I Combine(I32x4 lo, I32x4 hi) { return ::Combine(lo, hi); }
    static F Combine(F32x4 lo, F32x4 hi) { return ::Combine(lo, hi); }
    static I32x4 LowHalf(I a) { return ::LowHalf(a); }
    static I32x4 HighHalf(I a) { return ::HighHalf(a); }
    // A value of the four-lane form (splatted over its lanes) over eight lanes.
    static F Widen(F32x4 splatted) { return SplatLanes(splatted); }
};

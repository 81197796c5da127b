// Four-lane SSE4.1 helpers: the only place that calls _mm_ intrinsics.
//
// I32x4 and F32x4 wrap one 128-bit register. Arithmetic has operators;
// compares, masks, selects, conversions and immediate shifts are named
// functions. Scalar helpers at the end give the single-lane forms of the
// processor's approximate reciprocal, reciprocal square root and rounding
// conversion, so scalar rules and four-wide code compute the same bits.
//
// A compare returns a mask lane of all ones (true) or zero (false).
#pragma once

#include <smmintrin.h>

#include <cstdint>
#include <cstring>

struct I32x4 {
    __m128i v;
};
struct F32x4 {
    __m128 v;
};

// ---- construction, loads and stores ---------------------------------------

inline I32x4 Splat(int32_t a) { return {_mm_set1_epi32(a)}; }
inline F32x4 Splat(float a) { return {_mm_set1_ps(a)}; }
inline I32x4 MakeI32x4(int32_t l0, int32_t l1, int32_t l2, int32_t l3) { return {_mm_setr_epi32(l0, l1, l2, l3)}; }
inline F32x4 MakeF32x4(float l0, float l1, float l2, float l3) { return {_mm_setr_ps(l0, l1, l2, l3)}; }
inline I32x4 Lanes0123() { return {_mm_setr_epi32(0, 1, 2, 3)}; }
inline F32x4 Lanes0123f() { return {_mm_setr_ps(0.f, 1.f, 2.f, 3.f)}; }
inline I32x4 ZeroI() { return {_mm_setzero_si128()}; }
inline F32x4 ZeroF() { return {_mm_setzero_ps()}; }

inline I32x4 LoadI(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
inline I32x4 LoadAlignedI(const void* p) { return {_mm_load_si128(static_cast<const __m128i*>(p))}; }
inline void StoreI(void* p, I32x4 a) { _mm_storeu_si128(static_cast<__m128i*>(p), a.v); }
inline void StoreAlignedI(void* p, I32x4 a) { _mm_store_si128(static_cast<__m128i*>(p), a.v); }
inline F32x4 LoadF(const float* p) { return {_mm_loadu_ps(p)}; }
inline F32x4 LoadAlignedF(const float* p) { return {_mm_load_ps(p)}; }
inline void StoreF(float* p, F32x4 a) { _mm_storeu_ps(p, a.v); }
inline void StoreAlignedF(float* p, F32x4 a) { _mm_store_ps(p, a.v); }

// Three floats x, y, z into lanes 0..2 and 0 into lane 3 (reads 12 bytes only).
inline F32x4 Load3(const float* p) { return {_mm_setr_ps(p[0], p[1], p[2], 0.f)}; }
inline void Store3(float* p, F32x4 a)
{
    alignas(16) float t[4];
    _mm_store_ps(t, a.v);
    p[0] = t[0];
    p[1] = t[1];
    p[2] = t[2];
}

// Stores the lanes whose mask lane is all ones; the others keep memory as it was.
inline void StoreWhere(I32x4 mask, void* p, I32x4 a)
{
    const __m128i old = _mm_loadu_si128(static_cast<const __m128i*>(p));
    _mm_storeu_si128(static_cast<__m128i*>(p), _mm_blendv_epi8(old, a.v, mask.v));
}

// Asks for the cache line holding p ahead of its use (no fault if p is bad).
inline void Prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }

// ---- lane access and reinterpretation --------------------------------------

template <int lane> inline int32_t Lane(I32x4 a) { return _mm_extract_epi32(a.v, lane); }
template <int lane> inline float Lane(F32x4 a)
{
    const int bits = _mm_extract_ps(a.v, lane);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline float Lane0(F32x4 a) { return _mm_cvtss_f32(a.v); }
// Lanes 0 and 1, and lanes 2 and 3, as two 64-bit words (the lower lane in
// the low half): four lanes out in two moves where Lane<> takes four.
struct LanePairs {
    uint64_t low, high;
};
inline LanePairs LanePairsOf(I32x4 a)
{
    return {uint64_t(_mm_cvtsi128_si64(a.v)), uint64_t(_mm_extract_epi64(a.v, 1))};
}
inline I32x4 AsInt(F32x4 a) { return {_mm_castps_si128(a.v)}; }

// ---- integer arithmetic -----------------------------------------------------

inline I32x4 operator+(I32x4 a, I32x4 b) { return {_mm_add_epi32(a.v, b.v)}; }
inline I32x4 operator-(I32x4 a, I32x4 b) { return {_mm_sub_epi32(a.v, b.v)}; }
// Low 32 bits of the signed products (wraps modulo 2^32).
inline I32x4 operator*(I32x4 a, I32x4 b) { return {_mm_mullo_epi32(a.v, b.v)}; }
inline I32x4 operator&(I32x4 a, I32x4 b) { return {_mm_and_si128(a.v, b.v)}; }
inline I32x4 operator|(I32x4 a, I32x4 b) { return {_mm_or_si128(a.v, b.v)}; }
inline I32x4& operator+=(I32x4& a, I32x4 b) { return a = a + b; }
inline I32x4 AndNot(I32x4 notThis, I32x4 b) { return {_mm_andnot_si128(notThis.v, b.v)}; }

template <int bits> inline I32x4 ShiftRightArith(I32x4 a) { return {_mm_srai_epi32(a.v, bits)}; }
template <int bits> inline I32x4 ShiftRightLogical(I32x4 a) { return {_mm_srli_epi32(a.v, bits)}; }
template <int bits> inline I32x4 ShiftLeft(I32x4 a) { return {_mm_slli_epi32(a.v, bits)}; }

inline I32x4 Min(I32x4 a, I32x4 b) { return {_mm_min_epi32(a.v, b.v)}; }
inline I32x4 Max(I32x4 a, I32x4 b) { return {_mm_max_epi32(a.v, b.v)}; }
// Clamps every lane to [lo, hi].
inline I32x4 Clamp(I32x4 a, I32x4 lo, I32x4 hi) { return Min(Max(a, lo), hi); }

inline I32x4 CmpLt(I32x4 a, I32x4 b) { return {_mm_cmplt_epi32(a.v, b.v)}; }
inline I32x4 CmpGt(I32x4 a, I32x4 b) { return {_mm_cmpgt_epi32(a.v, b.v)}; }
inline I32x4 CmpEq(I32x4 a, I32x4 b) { return {_mm_cmpeq_epi32(a.v, b.v)}; }
// Lanes of a where the mask is set, of b elsewhere.
inline I32x4 Select(I32x4 mask, I32x4 a, I32x4 b) { return {_mm_blendv_epi8(b.v, a.v, mask.v)}; }
// One bit per 32-bit lane, lane 0 in bit 0.
inline int MoveMask(I32x4 mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask.v)); }
inline bool AnyLane(I32x4 mask) { return !_mm_testz_si128(mask.v, mask.v); }

// Packs: four i32 to i16 with signed saturation (lanes 0..3 in the low half
// of the result, `b` in the high half), eight i16 to u8 with unsigned saturation.
inline I32x4 PackI16Saturate(I32x4 a, I32x4 b) { return {_mm_packs_epi32(a.v, b.v)}; }
inline I32x4 PackU8Saturate(I32x4 a, I32x4 b) { return {_mm_packus_epi16(a.v, b.v)}; }
// Bytes 0..3 of the register (one pixel) widened to four i32 lanes.
inline I32x4 UnpackPixel(uint32_t pixel) { return {_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(pixel)))}; }
// Four i32 lanes packed into one pixel (lane 0 in byte 0), each saturated
// to 0..255. (The second pack reads words as signed, so they are held at 255
// first: a lane of 32768 or more would otherwise become 0.)
inline uint32_t PackPixel(I32x4 channels)
{
    const __m128i w = _mm_min_epu16(_mm_packus_epi32(channels.v, channels.v), _mm_set1_epi16(255));
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}
// Byte permutation (pshufb): byte k of the result is byte control[k] of a,
// or 0 where bit 7 of control[k] is set.
inline I32x4 ShuffleBytes(I32x4 a, I32x4 control) { return {_mm_shuffle_epi8(a.v, control.v)}; }
inline I32x4 MakeBytes(int8_t b0, int8_t b1, int8_t b2, int8_t b3, int8_t b4, int8_t b5, int8_t b6, int8_t b7,
                       int8_t b8, int8_t b9, int8_t b10, int8_t b11, int8_t b12, int8_t b13, int8_t b14, int8_t b15)
{
    return {_mm_setr_epi8(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15)};
}
// Byte-wise unsigned saturating add and subtract of 16 bytes (four pixels).
inline I32x4 AddBytesSaturate(I32x4 a, I32x4 b) { return {_mm_adds_epu8(a.v, b.v)}; }
inline I32x4 SubBytesSaturate(I32x4 a, I32x4 b) { return {_mm_subs_epu8(a.v, b.v)}; }
// Byte-wise rounded-up average (p + q + 1) >> 1 of 16 bytes.
inline I32x4 AverageBytes(I32x4 a, I32x4 b) { return {_mm_avg_epu8(a.v, b.v)}; }
// Eight u16 lanes: products' low 16 bits, then logical shift right.
inline I32x4 MulLowU16(I32x4 a, I32x4 b) { return {_mm_mullo_epi16(a.v, b.v)}; }
template <int bits> inline I32x4 ShiftRightLogical16(I32x4 a) { return {_mm_srli_epi16(a.v, bits)}; }
// Bytes 0..7 widened to eight u16 lanes.
inline I32x4 WidenLowBytes(I32x4 a) { return {_mm_cvtepu8_epi16(a.v)}; }
inline I32x4 WidenHighBytes(I32x4 a) { return {_mm_cvtepu8_epi16(_mm_srli_si128(a.v, 8))}; }

// ---- float arithmetic -------------------------------------------------------

inline F32x4 operator+(F32x4 a, F32x4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F32x4 operator-(F32x4 a, F32x4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F32x4 operator*(F32x4 a, F32x4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F32x4 operator/(F32x4 a, F32x4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline F32x4& operator+=(F32x4& a, F32x4 b) { return a = a + b; }
inline F32x4& operator*=(F32x4& a, F32x4 b) { return a = a * b; }

// minps/maxps: when either lane is NaN the second operand is returned.
inline F32x4 Min(F32x4 a, F32x4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline F32x4 Max(F32x4 a, F32x4 b) { return {_mm_max_ps(a.v, b.v)}; }
inline F32x4 Abs(F32x4 a) { return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)))}; }
// The processor's approximate reciprocal and reciprocal square root
// (relative error at most 1.5 x 2^-12), without refinement.
inline F32x4 ApproxRcp(F32x4 a) { return {_mm_rcp_ps(a.v)}; }
inline F32x4 ApproxRsqrt(F32x4 a) { return {_mm_rsqrt_ps(a.v)}; }

inline I32x4 CmpLt(F32x4 a, F32x4 b) { return AsInt({_mm_cmplt_ps(a.v, b.v)}); }
inline I32x4 CmpLe(F32x4 a, F32x4 b) { return AsInt({_mm_cmple_ps(a.v, b.v)}); }
inline I32x4 CmpGt(F32x4 a, F32x4 b) { return AsInt({_mm_cmpgt_ps(a.v, b.v)}); }
inline I32x4 CmpGe(F32x4 a, F32x4 b) { return AsInt({_mm_cmpge_ps(a.v, b.v)}); }
inline I32x4 CmpEq(F32x4 a, F32x4 b) { return AsInt({_mm_cmpeq_ps(a.v, b.v)}); }
inline F32x4 Select(I32x4 mask, F32x4 a, F32x4 b) { return {_mm_blendv_ps(b.v, a.v, _mm_castsi128_ps(mask.v))}; }

// Float to int32, rounding to nearest with ties to even (the default rounding
// mode); a lane out of the int32 range or NaN gives INT32_MIN.
inline I32x4 RoundToInt(F32x4 a) { return {_mm_cvtps_epi32(a.v)}; }
// Float to int32 truncating toward zero; out of range or NaN gives INT32_MIN.
inline I32x4 TruncateToInt(F32x4 a) { return {_mm_cvttps_epi32(a.v)}; }
inline F32x4 ToFloat(I32x4 a) { return {_mm_cvtepi32_ps(a.v)}; }

// Correctly rounded square roots (the scalar form at the end of the file).
inline F32x4 Sqrt(F32x4 a) { return {_mm_sqrt_ps(a.v)}; }

// Lane sums in the fixed order (l0 + l1) + (l2 + l3).
inline float HorizontalSum(F32x4 a)
{
    const __m128 pairs = _mm_hadd_ps(a.v, a.v);      // l0+l1, l2+l3, ...
    return _mm_cvtss_f32(_mm_hadd_ps(pairs, pairs));
}

template <int l0, int l1, int l2, int l3> inline F32x4 Shuffle(F32x4 a)
{
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(l3, l2, l1, l0))};
}
template <int l0, int l1, int l2, int l3> inline I32x4 Shuffle(I32x4 a)
{
    return {_mm_shuffle_epi32(a.v, _MM_SHUFFLE(l3, l2, l1, l0))};
}

// ---- scalar forms of the processor's approximations -------------------------

inline float ApproxRcp(float a) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(a))); }
inline float ApproxRsqrt(float a) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(a))); }
// Round to nearest, ties to even; out of range or NaN gives INT32_MIN.
inline int32_t RoundToInt(float a) { return _mm_cvtss_si32(_mm_set_ss(a)); }
inline int32_t RoundToInt(double a) { return _mm_cvtsd_si32(_mm_set_sd(a)); }
inline int32_t TruncateToInt(float a) { return _mm_cvttss_si32(_mm_set_ss(a)); }
inline float MinF(float a, float b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float MaxF(float a, float b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }

inline float Sqrt(float a) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(a))); }

// Saturates an int32 into the signed 16-bit range.
constexpr int16_t SaturateToInt16(int32_t a)
{
    return int16_t(a < -32768 ? -32768 : (a > 32767 ? 32767 : a));
}

// ---- gathers and transposes of the per-pixel fillers -----------------------

// Eight bytes (two pixels) into lanes 0 and 1; lanes 2 and 3 are 0.
inline I32x4 LoadLow64(const void* p) { return {_mm_loadl_epi64(static_cast<const __m128i*>(p))}; }
// Lanes 0, 1 of a, then lanes 0, 1 of b.
inline I32x4 InterleaveLow64(I32x4 a, I32x4 b) { return {_mm_unpacklo_epi64(a.v, b.v)}; }
// Lanes 0 and 2 of a, then lanes 0 and 2 of b.
inline I32x4 EvenLanes(I32x4 a, I32x4 b)
{
    return AsInt({_mm_shuffle_ps(_mm_castsi128_ps(a.v), _mm_castsi128_ps(b.v), _MM_SHUFFLE(2, 0, 2, 0))});
}
// Lanes 1 and 3 of a, then lanes 1 and 3 of b.
inline I32x4 OddLanes(I32x4 a, I32x4 b)
{
    return AsInt({_mm_shuffle_ps(_mm_castsi128_ps(a.v), _mm_castsi128_ps(b.v), _MM_SHUFFLE(3, 1, 3, 1))});
}
// Rows a, b, c, d become columns: afterwards a holds the four lanes 0, b the lanes 1, and so on.
inline void Transpose4(F32x4& a, F32x4& b, F32x4& c, F32x4& d)
{
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}
// The sum of the 16 bytes, as an unsigned integer.
inline uint32_t SumBytes(I32x4 a)
{
    const __m128i halves = _mm_sad_epu8(a.v, _mm_setzero_si128());
    return uint32_t(_mm_cvtsi128_si32(halves) + _mm_extract_epi32(halves, 2));
}

// ---- two doubles ------------------------------------------------------------
//
// Two double lanes, for rules formed in double precision on pairs of values
// (x and y of a normal): each lane rounds exactly as the scalar double form.
struct F64x2 {
    __m128d v;
};
// Lanes 0 and 1 of the float pair at p, widened (exactly) to double.
inline F64x2 LoadTwoFloatsAsDouble(const float* p) { return {_mm_cvtps_pd(_mm_castsi128_ps(LoadLow64(p).v))}; }
inline F64x2 SplatDouble(double a) { return {_mm_set1_pd(a)}; }
inline F64x2 operator+(F64x2 a, F64x2 b) { return {_mm_add_pd(a.v, b.v)}; }
inline F64x2 operator-(F64x2 a, F64x2 b) { return {_mm_sub_pd(a.v, b.v)}; }
inline F64x2 operator*(F64x2 a, F64x2 b) { return {_mm_mul_pd(a.v, b.v)}; }
inline F64x2 Abs(F64x2 a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
// Compares give all-ones lanes; NaN compares false.
inline F64x2 CmpGe(F64x2 a, F64x2 b) { return {_mm_cmpge_pd(a.v, b.v)}; }
inline F64x2 CmpLe(F64x2 a, F64x2 b) { return {_mm_cmple_pd(a.v, b.v)}; }
inline F64x2 CmpGt(F64x2 a, F64x2 b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline F64x2 operator&(F64x2 a, F64x2 b) { return {_mm_and_pd(a.v, b.v)}; }
// Lanes where !(a < b) (NaN counts as not less) and where a != b (NaN too).
inline F64x2 CmpNotLess(F64x2 a, F64x2 b) { return {_mm_cmpnlt_pd(a.v, b.v)}; }
inline F64x2 CmpNotEqual(F64x2 a, F64x2 b) { return {_mm_cmpneq_pd(a.v, b.v)}; }
inline F64x2 MakeF64x2(double lane0, double lane1) { return {_mm_set_pd(lane1, lane0)}; }
inline void Store(double* p, F64x2 a) { _mm_storeu_pd(p, a.v); }
// Bit k set when lane k of the mask is set.
inline int MoveMask(F64x2 mask) { return _mm_movemask_pd(mask.v); }
// Rounded to nearest, ties to even, into lanes 0 and 1 (lanes 2 and 3 zero),
// as RoundToInt(double) per lane; and those two lanes back to double.
inline I32x4 RoundToInt(F64x2 a) { return {_mm_cvtpd_epi32(a.v)}; }
inline F64x2 ToDouble(I32x4 a) { return {_mm_cvtepi32_pd(a.v)}; }

// Exact integer quotients: a quotient of two int32 values divided in double
// precision never rounds across an integer (the rounding error is below
// 2^-22 / divisor, the gap to the next integer at least 1 / divisor), so
// truncating it gives the truncated integer quotient exactly, two lanes per
// division.
inline F64x2 operator/(F64x2 a, F64x2 b) { return {_mm_div_pd(a.v, b.v)}; }
// Lanes 2 and 3 of a, converted exactly.
inline F64x2 ToDoubleHigh(I32x4 a) { return {_mm_cvtepi32_pd(_mm_unpackhi_epi64(a.v, a.v))}; }
// The two pairs truncated toward zero into lanes 0, 1 (lo) and 2, 3 (hi).
inline I32x4 TruncatePairsToInt(F64x2 lo, F64x2 hi)
{
    return {_mm_unpacklo_epi64(_mm_cvttpd_epi32(lo.v), _mm_cvttpd_epi32(hi.v))};
}
// Two pairs of doubles rounded to float, lanes 0, 1 from lo and 2, 3 from
// hi, each as float(double) rounds it.
inline F32x4 ToFloatPairs(F64x2 lo, F64x2 hi) { return {_mm_movelh_ps(_mm_cvtpd_ps(lo.v), _mm_cvtpd_ps(hi.v))}; }
// Lane k all ones where bit k of `bits` is set.
inline I32x4 MaskFromBits(int bits)
{
    return MakeI32x4(-(bits & 1), -((bits >> 1) & 1), -((bits >> 2) & 1), -((bits >> 3) & 1));
}
// Lanes of b where bit k of the immediate mask is set (lane k), of a elsewhere.
template <int laneMask> inline I32x4 BlendLanes(I32x4 a, I32x4 b)
{
    static_assert(laneMask >= 0 && laneMask <= 0xF);
    return AsInt({_mm_blend_ps(_mm_castsi128_ps(a.v), _mm_castsi128_ps(b.v), laneMask)});
}

// ---- a width for code written once for four and eight lanes -----------------
//
// Lanes<F> names the integer lane type and the width-specific constructions
// of the float lane type F; the operations themselves are the overloads above
// (and their eight-lane namesakes in base/simd8.h), so a template on F reads
// like its four-lane form.
template <typename F> struct Lanes;
template <> struct Lanes<F32x4> {
    using F = F32x4;
    using I = I32x4;
    static constexpr int kCount = 4;
    static constexpr int kAllMask = 0xF;
    static F SplatF(float a) { return Splat(a); }
    static I SplatI(int32_t a) { return Splat(a); }
    static F ZeroF() { return ::ZeroF(); }
    static I ZeroI() { return ::ZeroI(); }
    static I LoadI(const void* p) { return ::LoadI(p); }
    static F LoadF(const float* p) { return ::LoadF(p); }
    static void StoreI(void* p, I a) { ::StoreI(p, a); }
    static void StoreF(float* p, F a) { ::StoreF(p, a); }
    // Lanes 0 .. n - 1 set, for n in 0 .. 4.
    static I FirstLanes(int32_t n) { return CmpLt(Lanes0123(), Splat(n)); }
    // A value splatted over four lanes, as it is.
    static F Widen(F32x4 splatted) { return splatted; }
};

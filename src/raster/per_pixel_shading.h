// Per-pixel lighting and bilinear sampling shared by the fillers of models
// 15 to 20: each rule in its plain scalar form (the tests' oracle) and in a
// four-pixel form that keeps one pixel per lane and gives the same bits.
//
// Sums run left to right; the bilinear sample is (w00 t00 + w10 t10) +
// (w01 t01 + w11 t11) per channel. Normals are made unit length with the
// processor's approximate reciprocal square root, unrefined.
#pragma once

#include "base/light_vector.h"
#include "base/maps.h"
#include "raster/per_pixel_setup.h"
#include "base/simd.h"
#include "raster/span_common.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

// A normal's square outside [FLT_MIN, FLT_MAX] (or NaN) cannot be normalised.
constexpr float kMinNormalSquare = FLT_MIN;
constexpr float kMaxNormalSquare = FLT_MAX;

// The largest coordinate sampled: the taps at +1 stay inside the table.
constexpr float kBilinearCoordMax = 510.f;
// Coordinates below 0 come only from rounding drift of a sum ending near 0.
// Down to this floor the rule's taps (truncated toward zero, so column or
// row 0) are kept exactly; lower values are held here so a tap never falls
// before the table.
constexpr float kBilinearCoordFloor = -0.99999994f;
static_assert(int(kBilinearCoordFloor) == 0);

constexpr uint32_t kColourBytesMask = 0x00FFFFFF;  // blue, green, red; byte 3 cleared
constexpr int kAllLanesMask = 0xF;                  // MoveMask of four set lanes

// The three LightVectors, each value splatted over the lanes, so the
// wide forms read them with plain aligned loads.
template <typename F> struct LightLanes {
    F dir[3];            // x, y, z (the fourth component is 0)
    F halfDiffuse[3];    // blue, green, red
    F halfAmbient[3];
    F specular[3];
};
template <typename F> struct LightsLanes {
    LightLanes<F> light[kLightCount];
    const LightVector* vectors;     // the same lights as the scalar rules read them
};
using PerPixelLight = LightLanes<F32x4>;
using PerPixelLights = LightsLanes<F32x4>;

inline PerPixelLights PreparePerPixelLights(const LightVector vectors[kLightCount])
{
    PerPixelLights q;
    q.vectors = vectors;
    for (int k = 0; k < kLightCount; ++k) {
        for (int c = 0; c < 3; ++c) {
            q.light[k].dir[c] = Splat(vectors[k].direction[c]);
            q.light[k].halfDiffuse[c] = Splat(vectors[k].halfDiffuse[c]);
            q.light[k].halfAmbient[c] = Splat(vectors[k].halfAmbient[c]);
            q.light[k].specular[c] = Splat(vectors[k].specular[c]);
        }
    }
    return q;
}

// The four-lane lights over the lanes of F (the same values in every lane).
template <typename F> inline LightsLanes<F> WidenLights(const PerPixelLights& four)
{
    LightsLanes<F> q;
    q.vectors = four.vectors;
    for (int k = 0; k < kLightCount; ++k) {
        for (int c = 0; c < 3; ++c) {
            q.light[k].dir[c] = Lanes<F>::Widen(four.light[k].dir[c]);
            q.light[k].halfDiffuse[c] = Lanes<F>::Widen(four.light[k].halfDiffuse[c]);
            q.light[k].halfAmbient[c] = Lanes<F>::Widen(four.light[k].halfAmbient[c]);
            q.light[k].specular[c] = Lanes<F>::Widen(four.light[k].specular[c]);
        }
    }
    return q;
}

// ---- scalar rules -------------------------------------------------------------

// a . b over four components, summed left to right.
inline float Dot4(const float a[4], const float b[4]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

// n = N x rsqrt(N . N); a normal whose square is zero, denormal, infinite or
// NaN gives n = (0, 0, 0), as Vec3Normalize does (rsqrt(0) = inf would make
// 0 x inf = NaN, and the lighting's min and max would then pick by operand
// order).
inline bool NormalizableSquare(float squared) { return squared >= kMinNormalSquare && squared <= kMaxNormalSquare; }
inline void NormalizeApprox(const float N[4], float n[4])
{
    const float squared = Dot4(N, N);
    if (!NormalizableSquare(squared)) {
        for (int c = 0; c < 4; ++c)
            n[c] = 0.f;
        return;
    }
    const float r = ApproxRsqrt(squared);
    for (int c = 0; c < 4; ++c)
        n[c] = N[c] * r;
}

// Successive squarings: d^8 and d^16.
inline float Power8(float d)
{
    const float d2 = d * d, d4 = d2 * d2;
    return d4 * d4;
}
inline float Power16(float d)
{
    const float d8 = Power8(d);
    return d8 * d8;
}

inline float TexelChannel(uint32_t texel, int c) { return float((texel >> (8 * c)) & kChannelMask); }

// The bilinear sample of blue, green and red at (u, v).
inline void BilinearSample(const uint32_t* texture, float u, float v, float S[3])
{
    u = MaxF(MinF(u, kBilinearCoordMax), kBilinearCoordFloor);
    v = MaxF(MinF(v, kBilinearCoordMax), kBilinearCoordFloor);
    const int iu = TruncateToInt(u), iv = TruncateToInt(v);
    const float fu = u - float(iu), fv = v - float(iv);
    const float w00 = (1.f - fu) * (1.f - fv), w10 = fu * (1.f - fv);
    const float w01 = (1.f - fu) * fv, w11 = fu * fv;
    const uint32_t* t = texture + MapIndex(iv, iu);
    for (int c = 0; c < 3; ++c)
        S[c] = (w00 * TexelChannel(t[0], c) + w10 * TexelChannel(t[1], c)) +
               (w01 * TexelChannel(t[kMapSize], c) + w11 * TexelChannel(t[kMapSize + 1], c));
}

// The light of the textured transparency models (18, 19, 20), per channel
// blue, green, red: min(255, max(0, max over k of max(0, d) hd + ha
// [+ d^16 sp when `specular`])), with d = direction . n unclamped in the power.
inline void TexturedLight(const LightVector lights[kLightCount], const float n[4], bool specular, float L[3])
{
    float best[3] = {0.f, 0.f, 0.f};
    for (int k = 0; k < kLightCount; ++k) {
        const LightVector& lv = lights[k];
        const float d = Dot4(lv.direction, n);
        const float dPlus = MaxF(0.f, d);
        const float d16 = Power16(d);
        for (int c = 0; c < 3; ++c) {
            float t = dPlus * lv.halfDiffuse[c] + lv.halfAmbient[c];
            if (specular)
                t = t + d16 * lv.specular[c];
            best[c] = MaxF(best[c], t);
        }
    }
    for (int c = 0; c < 3; ++c)
        L[c] = MinF(255.f, best[c]);
}

// A rounded channel value shifted right by 8, held to a byte.
inline uint32_t ChannelByte(int32_t rounded)
{
    const int32_t v = rounded >> 8;
    return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}
inline uint32_t ClampByte(int32_t v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Byte-wise saturating add of the blue, green and red bytes; byte 3 of the
// result is `fourth`.
inline uint32_t AddColourSaturate(uint32_t pixel, const uint32_t add[3], uint32_t fourth)
{
    uint32_t out = fourth << 24;
    for (int c = 0; c < 3; ++c) {
        const uint32_t s = ((pixel >> (8 * c)) & kChannelMask) + add[c];
        out |= (s > 255 ? 255 : s) << (8 * c);
    }
    return out;
}

// ---- groups of pixels, one per lane ------------------------------------------------
//
// The wide forms are written once for the float lane type F: F32x4 (four
// pixels) or F32x8 (eight, base/simd8.h, in the AVX2 translation units
// only), with I = Lanes<F>::I its mask and integer type. Every lane computes
// what the scalar rule computes for its pixel, so the two widths and the
// scalar rule give the same bits.

// Consecutive pixels' attributes, one pixel per lane.
template <typename F> struct PixelLanes {
    F nx, ny, nz;
    F z, u, v;
};
using Pixels4 = PixelLanes<F32x4>;

// Steps the accumulators over four pixels exactly as the scalar walk does
// (one add per pixel) and turns the four values into lanes.
inline Pixels4 StepPixels4(F32x4& n, F32x4 dn, F32x4& zuv, F32x4 dzuv)
{
    F32x4 n0 = n, n1 = n0 + dn, n2 = n1 + dn, n3 = n2 + dn;
    F32x4 a0 = zuv, a1 = a0 + dzuv, a2 = a1 + dzuv, a3 = a2 + dzuv;
    n = n3 + dn;
    zuv = a3 + dzuv;
    Transpose4(n0, n1, n2, n3);
    Transpose4(a0, a1, a2, a3);
    return Pixels4{n0, n1, n2, a0, a1, a2};
}

// n = N x rsqrt(N . N); the fourth components are 0 and add nothing. Lanes
// whose square NormalizableSquare refuses get (0, 0, 0).
template <typename F> [[gnu::always_inline]] inline void NormalizeApproxLanes(PixelLanes<F>& p)
{
    using L = Lanes<F>;
    const F squared = (p.nx * p.nx + p.ny * p.ny) + p.nz * p.nz;
    const auto usable = CmpGe(squared, L::SplatF(kMinNormalSquare)) & CmpLe(squared, L::SplatF(kMaxNormalSquare));
    const F r = ApproxRsqrt(squared);
    p.nx = Select(usable, p.nx * r, L::ZeroF());
    p.ny = Select(usable, p.ny * r, L::ZeroF());
    p.nz = Select(usable, p.nz * r, L::ZeroF());
}
inline void NormalizeApprox4(Pixels4& p) { NormalizeApproxLanes(p); }

template <typename F> [[gnu::always_inline]] inline F DotLightLanes(const LightLanes<F>& l, const PixelLanes<F>& p)
{
    return (l.dir[0] * p.nx + l.dir[1] * p.ny) + l.dir[2] * p.nz;
}
inline F32x4 DotLight4(const PerPixelLight& l, const Pixels4& p) { return DotLightLanes(l, p); }

template <typename F> [[gnu::always_inline]] inline F Power8Lanes(F d)
{
    const F d2 = d * d, d4 = d2 * d2;
    return d4 * d4;
}
inline F32x4 Power8(F32x4 d) { return Power8Lanes(d); }

// The taps of four pixels at the texel indices `index`: each load takes a
// texel and its right neighbour; the lanes are then split into the four taps.
[[gnu::always_inline]] inline void GatherBilinearTaps4(const uint32_t* texture, I32x4 index, I32x4& t00, I32x4& t10,
                                                       I32x4& t01, I32x4& t11)
{
    const uint32_t* t0 = texture + Lane<0>(index);
    const uint32_t* t1 = texture + Lane<1>(index);
    const uint32_t* t2 = texture + Lane<2>(index);
    const uint32_t* t3 = texture + Lane<3>(index);
    const I32x4 top01 = InterleaveLow64(LoadLow64(t0), LoadLow64(t1));
    const I32x4 top23 = InterleaveLow64(LoadLow64(t2), LoadLow64(t3));
    const I32x4 bot01 = InterleaveLow64(LoadLow64(t0 + kMapSize), LoadLow64(t1 + kMapSize));
    const I32x4 bot23 = InterleaveLow64(LoadLow64(t2 + kMapSize), LoadLow64(t3 + kMapSize));
    t00 = EvenLanes(top01, top23);
    t10 = OddLanes(top01, top23);
    t01 = EvenLanes(bot01, bot23);
    t11 = OddLanes(bot01, bot23);
}

// The bilinear sample of the lanes' pixels: S[c] holds channel c of each.
// Of eight lanes, the high four are read only when `lanesUsed` reaches
// them (else they repeat the low four).
template <typename F>
[[gnu::always_inline]] inline void BilinearSampleLanes(const uint32_t* texture, F u, F v, F S[3],
                                                       int lanesUsed = Lanes<F>::kCount)
{
    using L = Lanes<F>;
    using I = typename L::I;
    u = Max(Min(u, L::SplatF(kBilinearCoordMax)), L::SplatF(kBilinearCoordFloor));
    v = Max(Min(v, L::SplatF(kBilinearCoordMax)), L::SplatF(kBilinearCoordFloor));
    const I iu = TruncateToInt(u), iv = TruncateToInt(v);
    const F fu = u - ToFloat(iu), fv = v - ToFloat(iv);
    const F one = L::SplatF(1.f);
    const F w00 = (one - fu) * (one - fv), w10 = fu * (one - fv);
    const F w01 = (one - fu) * fv, w11 = fu * fv;
    const I index = ShiftLeft<kMapShift>(iv) + iu;
    I t00, t10, t01, t11;
    if constexpr (L::kCount == 4) {
        GatherBilinearTaps4(texture, index, t00, t10, t01, t11);
    } else {
        I32x4 a00, a10, a01, a11, b00, b10, b01, b11;
        GatherBilinearTaps4(texture, L::LowHalf(index), a00, a10, a01, a11);
        if (lanesUsed > 4) {
            GatherBilinearTaps4(texture, L::HighHalf(index), b00, b10, b01, b11);
        } else {
            b00 = a00;
            b10 = a10;
            b01 = a01;
            b11 = a11;
        }
        t00 = L::Combine(a00, b00);
        t10 = L::Combine(a10, b10);
        t01 = L::Combine(a01, b01);
        t11 = L::Combine(a11, b11);
    }
    const I mask = L::SplatI(int32_t(kChannelMask));
    S[0] = (w00 * ToFloat(t00 & mask) + w10 * ToFloat(t10 & mask)) + (w01 * ToFloat(t01 & mask) + w11 * ToFloat(t11 & mask));
    S[1] = (w00 * ToFloat(ShiftRightLogical<8>(t00) & mask) + w10 * ToFloat(ShiftRightLogical<8>(t10) & mask)) +
           (w01 * ToFloat(ShiftRightLogical<8>(t01) & mask) + w11 * ToFloat(ShiftRightLogical<8>(t11) & mask));
    S[2] = (w00 * ToFloat(ShiftRightLogical<16>(t00) & mask) + w10 * ToFloat(ShiftRightLogical<16>(t10) & mask)) +
           (w01 * ToFloat(ShiftRightLogical<16>(t01) & mask) + w11 * ToFloat(ShiftRightLogical<16>(t11) & mask));
}
[[gnu::always_inline]] inline void BilinearSample4(const uint32_t* texture, F32x4 u, F32x4 v, F32x4 S[3])
{
    BilinearSampleLanes(texture, u, v, S);
}

namespace per_pixel_detail {

// One light's share of TexturedLightLanes: per channel best = max(best,
// max(0, d) hd + ha (+ d^16 sp where `specular`)). Written out channel by
// channel so that the three maxima stay in registers.
template <bool kAnySpecular, typename F, typename I>
[[gnu::always_inline]] inline void TexturedLightOne(const LightLanes<F>& l, const PixelLanes<F>& p, I specular, F& b,
                                                    F& g, F& r)
{
    const F d = DotLightLanes(l, p);
    const F dPlus = Max(Lanes<F>::ZeroF(), d);
    F tb = dPlus * l.halfDiffuse[0] + l.halfAmbient[0];
    F tg = dPlus * l.halfDiffuse[1] + l.halfAmbient[1];
    F tr = dPlus * l.halfDiffuse[2] + l.halfAmbient[2];
    if constexpr (kAnySpecular) {
        const F d8 = Power8Lanes(d), d16 = d8 * d8;
        tb = Select(specular, tb + d16 * l.specular[0], tb);
        tg = Select(specular, tg + d16 * l.specular[1], tg);
        tr = Select(specular, tr + d16 * l.specular[2], tr);
    }
    b = Max(b, tb);
    g = Max(g, tg);
    r = Max(r, tr);
}

template <bool kAnySpecular, typename F, typename I>
[[gnu::always_inline]] inline void TexturedLightAll(const LightsLanes<F>& q, const PixelLanes<F>& p, I specular, F L[3])
{
    static_assert(kLightCount == 3);
    F b = Lanes<F>::ZeroF(), g = Lanes<F>::ZeroF(), r = Lanes<F>::ZeroF();
    TexturedLightOne<kAnySpecular>(q.light[0], p, specular, b, g, r);
    TexturedLightOne<kAnySpecular>(q.light[1], p, specular, b, g, r);
    TexturedLightOne<kAnySpecular>(q.light[2], p, specular, b, g, r);
    const F top = Lanes<F>::SplatF(255.f);
    L[0] = Min(top, b);
    L[1] = Min(top, g);
    L[2] = Min(top, r);
}

} // namespace per_pixel_detail

// TexturedLight for the lanes' pixels; `specular` is a lane mask.
template <typename F, typename I>
[[gnu::always_inline]] inline void TexturedLightLanes(const LightsLanes<F>& q, const PixelLanes<F>& p, I specular, F L[3])
{
    if (AnyLane(specular))
        per_pixel_detail::TexturedLightAll<true>(q, p, specular, L);
    else
        per_pixel_detail::TexturedLightAll<false>(q, p, specular, L);
}
[[gnu::always_inline]] inline void TexturedLight4(const PerPixelLights& q, const Pixels4& p, I32x4 specular, F32x4 L[3])
{
    TexturedLightLanes(q, p, specular, L);
}

// The added value of the textured models per channel: (L x S, rounded) >> 8.
template <typename F> [[gnu::always_inline]] inline auto TexturedAddLanes(const F L[3], const F S[3])
{
    return PackColourLanes(ShiftRightArith<8>(RoundToInt(L[0] * S[0])), ShiftRightArith<8>(RoundToInt(L[1] * S[1])),
                           ShiftRightArith<8>(RoundToInt(L[2] * S[2])));
}
[[gnu::always_inline]] inline I32x4 TexturedAdd4(const F32x4 L[3], const F32x4 S[3]) { return TexturedAddLanes(L, S); }

// The same weighted and held at `valueMax` first: (min(valueMax, L x S x
// weight), rounded) >> 8.
template <typename F>
[[gnu::always_inline]] inline auto WeightedAddLanes(const F L[3], const F S[3], F weight, float valueMax)
{
    const F top = Lanes<F>::SplatF(valueMax);
    return PackColourLanes(ShiftRightArith<8>(RoundToInt(Min(top, L[0] * S[0] * weight))),
                           ShiftRightArith<8>(RoundToInt(Min(top, L[1] * S[1] * weight))),
                           ShiftRightArith<8>(RoundToInt(Min(top, L[2] * S[2] * weight))));
}
[[gnu::always_inline]] inline I32x4 WeightedAdd4(const F32x4 L[3], const F32x4 S[3], F32x4 weight, float valueMax)
{
    return WeightedAddLanes(L, S, weight, valueMax);
}

// A group of pixels x .. x + kLanes - 1 (kLanes 4 or 8) of which the first
// `count` are in the span. When all lie inside the region's rect (`ours`),
// the group is read and written back whole: only this region's task writes
// those pixels, so the lanes beyond the span get their own values back.
// Otherwise lane by lane, never touching a pixel of another region.
struct PixelGroup {
    int x, count;
    bool ours;
};
template <int kLanes = 4> inline bool GroupIsOurs(int x, int count, ClipRect rect)
{
    return count == kLanes || x + kLanes <= rect.xend;
}

// The groups of pixels [x1, x2) of a row, from x1: group(g) for each.
template <int kLanes = 4, typename GroupFn>
[[gnu::always_inline]] inline void ForEachPixelGroup(int x1, int x2, ClipRect rect, GroupFn&& group)
{
    for (int x = x1; x < x2; x += kLanes) {
        const int count = x2 - x < kLanes ? x2 - x : kLanes;
        group(PixelGroup{x, count, GroupIsOurs<kLanes>(x, count, rect)});
    }
}

// Eight pixels' attributes from one accumulator holding the normal in its
// low half and (depth, u, v, 0) in its high half, stepped by one add of
// (dn, dzuv) per pixel: lane for lane the adds of StepPixels4 on n and zuv,
// in one register. A group of which the first four alone are in the span
// is its row's last: its high half repeats the low half, which nothing
// stores.
// (F is F32x8; the operations are its own, from base/simd8.h.)
template <typename F> [[gnu::always_inline]] inline PixelLanes<F> StepPixels8(F& acc, F d, int count)
{
    F s0 = acc, s1 = s0 + d, s2 = s1 + d, s3 = s2 + d;
    F s4, s5, s6, s7;
    if (count > 4) {
        s4 = s3 + d;
        s5 = s4 + d;
        s6 = s5 + d;
        s7 = s6 + d;
        acc = s7 + d;
        Transpose4InHalves(s4, s5, s6, s7);
        Transpose4InHalves(s0, s1, s2, s3);
    } else {
        acc = s3 + d;
        Transpose4InHalves(s0, s1, s2, s3);
        s4 = s0;
        s5 = s1;
        s6 = s2;
    }
    // s0 = (nx | z) of pixels 0..3, s4 of pixels 4..7; s1 (ny | u), s2 (nz | v).
    return PixelLanes<F>{LowHalves(s0, s4), LowHalves(s1, s5), LowHalves(s2, s6),
                         HighHalves(s0, s4), HighHalves(s1, s5), HighHalves(s2, s6)};
}

// The wide walk of a prepared row: group(g, p) for each group, with the
// pixels' attributes in p stepped exactly as the scalar walk steps them
// (normals not yet unit length).
template <typename F = F32x4, typename GroupFn>
[[gnu::always_inline]] inline void WalkPixelGroups(PerPixelSpanWalk w, ClipRect rect, GroupFn&& group)
{
    if constexpr (Lanes<F>::kCount == 4) {
        ForEachPixelGroup<4>(w.x1, w.x2, rect, [&](const PixelGroup& g) __attribute__((always_inline)) {
            PixelLanes<F> p = StepPixels4(w.n, w.dn, w.zuv, w.dzuv);
            group(g, p);
        });
    } else {
        F acc = Lanes<F>::Combine(w.n, w.zuv);
        const F d = Lanes<F>::Combine(w.dn, w.dzuv);
        ForEachPixelGroup<8>(w.x1, w.x2, rect, [&](const PixelGroup& g) __attribute__((always_inline)) {
            PixelLanes<F> p = StepPixels8(acc, d, g.count);
            group(g, p);
        });
    }
}

// Asks for the cache lines of a row a few rows below a span, over the
// span's columns: `perPixel` elements of `buffer` per pixel, pixels [x1, x2)
// of row y + kPerPixelPrefetchRowsAhead, when that row is still the region's.
// The rows below a span differ from it by a few columns, and its loads
// otherwise wait on memory for much of their time. Only a hint: no value
// depends on it.
constexpr int kPerPixelPrefetchRowsAhead = 2;
constexpr int kCacheLineBytes = 64;
template <typename T>
inline void PrefetchRowsAhead(const T* buffer, int perPixel, const PerPixelSpanWalk& w, int width, ClipRect rect)
{
    const int y = w.y + kPerPixelPrefetchRowsAhead;
    if (y >= rect.yend)
        return;
    const char* first = reinterpret_cast<const char*>(buffer + perPixel * (long(y) * width + w.x1));
    const char* last = reinterpret_cast<const char*>(buffer + perPixel * (long(y) * width + w.x2)) - 1;
    for (const char* at = first; at < last; at += kCacheLineBytes)
        Prefetch(at);
    Prefetch(last);
}

// A group's pixels or floats: whole when the group is ours, else the lanes
// in the span (the others 0).
template <typename F> inline typename Lanes<F>::I LoadPixelLanes(const uint32_t* p, const PixelGroup& g)
{
    using L = Lanes<F>;
    if (g.ours)
        return L::LoadI(p);
    alignas(typename L::I) uint32_t t[L::kCount] = {};
    for (int i = 0; i < g.count; ++i)
        t[i] = p[i];
    return L::LoadI(t);
}
template <typename F> inline F LoadFloatLanes(const float* p, const PixelGroup& g)
{
    using L = Lanes<F>;
    if (g.ours)
        return L::LoadF(p);
    alignas(F) float t[L::kCount] = {};
    for (int i = 0; i < g.count; ++i)
        t[i] = p[i];
    return L::LoadF(t);
}
inline I32x4 LoadPixels(const uint32_t* p, const PixelGroup& g) { return LoadPixelLanes<F32x4>(p, g); }
inline F32x4 LoadDepths(const float* p, const PixelGroup& g) { return LoadFloatLanes<F32x4>(p, g); }

// Stores the lanes set in `mask`, which the caller limits to the span.
template <typename I> inline void StorePixelsWhere(I mask, uint32_t* p, I value, const PixelGroup& g)
{
    if (g.ours) {
        StoreWhere(mask, p, value);
        return;
    }
    constexpr int kCount = int(sizeof(I) / sizeof(uint32_t));
    alignas(I) uint32_t v[kCount], m[kCount];
    std::memcpy(v, &value, sizeof(I));
    std::memcpy(m, &mask, sizeof(I));
    for (int i = 0; i < g.count; ++i)
        if (m[i])
            p[i] = v[i];
}
// True when every lane of the mask is set.
template <typename I> inline bool AllLanes(I mask) { return MoveMask(mask) == (1 << (sizeof(I) / sizeof(uint32_t))) - 1; }
// The group's lanes inside the span.
template <typename F = F32x4> inline typename Lanes<F>::I SpanLanes(const PixelGroup& g)
{
    return Lanes<F>::FirstLanes(g.count);
}

// Where a group's pixels lie in the buffers, for the group bodies shared by
// the row walks: here one row's run of the group's lanes from `at` (row
// start + g.x). The eight-lane walk also hands two short rows in one group.
struct AtRowGroup {
    long at;
    PixelGroup g;

    template <typename F> F LoadFloats(const float* buffer) const { return LoadFloatLanes<F>(buffer + at, g); }
    template <typename F> typename Lanes<F>::I LoadPixels(const uint32_t* buffer) const
    {
        return LoadPixelLanes<F>(buffer + at, g);
    }
    template <typename F> typename Lanes<F>::I Span() const { return SpanLanes<F>(g); }
    template <typename I> void StoreWhere(I mask, uint32_t* buffer, I value) const
    {
        StorePixelsWhere(mask, buffer + at, value, g);
    }
    int LanesUsed() const { return g.count; }
};

// Lanes whose depth z is within the tolerance of D: z - tolerance < D <= z +
// tolerance, as the scalar IsNearest and LayerRank test it.
template <typename F> inline auto NearLanes(F z, F D, float tolerance)
{
    const F t = Lanes<F>::SplatF(tolerance);
    return CmpLt(z - t, D) & CmpLe(D, z + t);
}

// The scalar rule of the depth-tested models 15 and 16 on one row: where a
// pixel's depth is less than the stored one, the depth is stored and the
// pixel gets colour(n, a), with the pixel's normal in n and its (depth, u,
// v, 0) in a.
template <typename ColourFn>
inline void DrawDepthTestedPerPixelSpanScalar(const PerPixelSpan& span, ClipRect rect, const PerPixelTarget& target,
                                          ColourFn&& colour)
{
    PerPixelSpanWalk w;
    if (!SetUpPerPixelSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    WalkPerPixelSpanScalar(w, [&](int x, const float* n, const float* a) {
        float& stored = target.depth[row + x];
        if (a[0] < stored) {
            stored = a[0];
            target.frameBuffer[row + x] = colour(n, a);
        }
    });
}

// The same rule a group of pixels at a time: colour(p) with p's normals made
// unit length first.
template <typename F = F32x4, typename ColourFn>
[[gnu::always_inline]] inline void DrawDepthTestedPerPixelSpan(const PerPixelSpan& span, ClipRect rect,
                                                           const PerPixelTarget& target, ColourFn&& colour)
{
    PerPixelSpanWalk w;
    if (!SetUpPerPixelSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    WalkPixelGroups<F>(w, rect, [&](const PixelGroup& g, PixelLanes<F>& p) __attribute__((always_inline)) {
        float* depth = target.depth + row + g.x;
        const auto pass = CmpLt(p.z, LoadFloatLanes<F>(depth, g)) & SpanLanes<F>(g);
        if (!AnyLane(pass))
            return;
        StorePixelsWhere(pass, reinterpret_cast<uint32_t*>(depth), AsInt(p.z), g);
        NormalizeApproxLanes(p);
        StorePixelsWhere(pass, target.frameBuffer + row + g.x, colour(p), g);
    });
}

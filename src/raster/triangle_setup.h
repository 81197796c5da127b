// The triangle setup the integer fillers share: corner order, the band
// early-out, the per-side increments and the walk of the two sides.
//
// All edge quantities are signed 32-bit fixed-point values stepped with
// wrapping adds. Because the adds wrap modulo 2^32, the value after k rows
// equals start + k x increment (wrapping product) exactly, so rows outside the
// band are jumped over instead of being stepped one at a time: the rows that
// are drawn see the same values as a walk from the top corner would give.
#pragma once

#include "raster/fixed.h"
#include "base/simd.h"

#include <algorithm>
#include <cstdint>

// Orders three corner records by y, V0.y <= V1.y <= V2.y. Exchanges happen
// only on a strict ">", repeating from the first pair after a swap of the
// second, so corners on one row keep their relative order.
template <typename Corner> inline void OrderCornersByRow(Corner& v0, Corner& v1, Corner& v2)
{
    for (;;) {
        if (v0.p.y > v1.p.y)
            std::swap(v0, v1);
        if (v1.p.y > v2.p.y) {
            std::swap(v1, v2);
            continue;
        }
        return;
    }
}

// True when none of the rows y0 .. y2 - 1 lies in [ystart, yend); a triangle
// on one row has no rows at all.
constexpr bool OutsideBand(int y0, int y2, int ystart, int yend) { return y0 >= yend || y2 <= ystart || y0 >= y2; }

// Truncated division by a divisor known to be positive (a row count or a run
// length), so neither the zero nor the INT32_MIN / -1 case can arise.
constexpr int32_t DivPositive(int32_t a, int32_t b) { return a / b; }

// The per-row change of a 24.8 quantity on a side of dy rows:
// (delta x 256) / dy truncated, 0 on a side with dy = 0. delta x 256 wraps
// like every 32-bit product of the rules.
constexpr Fix24_8 SideStep24_8(int32_t delta, int32_t dy) { return dy > 0 ? DivPositive(ToFix24_8(delta), dy) : 0; }

// The quantities one side carries (x first), as 32-bit fixed-point values in
// four-lane registers, padded with zero lanes, so a row's step is one add per
// group of four. Built lane by lane and read lane by lane: no round trip
// through memory between scalar and vector forms.
template <int N> struct SideValues {
    static constexpr int kGroups = (N + 3) / 4;
    I32x4 g[kGroups];

    SideValues() = default;
    SideValues(const int32_t (&v)[N])
    {
        auto pick = [&v](int i) { return i < N ? v[i] : 0; };
        for (int k = 0; k < kGroups; ++k)
            g[k] = MakeI32x4(pick(4 * k), pick(4 * k + 1), pick(4 * k + 2), pick(4 * k + 3));
    }
    template <int i> int32_t Get() const
    {
        static_assert(i >= 0 && i < N);
        return Lane<i % 4>(g[i / 4]);
    }
};

template <int N> inline SideValues<N> Advance(const SideValues<N>& start, const SideValues<N>& step, int32_t rows)
{
    SideValues<N> out;
    for (int k = 0; k < SideValues<N>::kGroups; ++k)
        out.g[k] = start.g[k] + step.g[k] * Splat(rows);
    return out;
}

template <int N> inline void Step(SideValues<N>& v, const SideValues<N>& step)
{
    for (int k = 0; k < SideValues<N>::kGroups; ++k)
        v.g[k] += step.g[k];
}

// Walks rows y0 .. y2 - 1 of a triangle ordered by row, restricted to
// [ystart, yend): the long side runs from V0 to V2, the short side from V0 to
// V1 and then from V1 to V2 (restarting at V1's values). For each row it calls
// row(y, longSide, shortSide). Row y2 is never visited (bottom-exclusive).
template <int N, typename RowFn>
inline void WalkSides(int y0, int y1, int y2, const SideValues<N>& at0, const SideValues<N>& at1,
                      const SideValues<N>& step02, const SideValues<N>& step01, const SideValues<N>& step12,
                      int ystart, int yend, RowFn&& row)
{
    int lo = std::max(y0, ystart);
    int hi = std::min(y1, yend);
    if (lo < hi) {
        SideValues<N> longSide = Advance(at0, step02, lo - y0);
        SideValues<N> shortSide = Advance(at0, step01, lo - y0);
        for (int y = lo; y < hi; ++y) {
            row(y, longSide, shortSide);
            Step(longSide, step02);
            Step(shortSide, step01);
        }
    }
    lo = std::max(y1, ystart);
    hi = std::min(y2, yend);
    if (lo < hi) {
        SideValues<N> longSide = Advance(at0, step02, lo - y0);
        SideValues<N> shortSide = Advance(at1, step12, lo - y1);
        for (int y = lo; y < hi; ++y) {
            row(y, longSide, shortSide);
            Step(longSide, step02);
            Step(shortSide, step12);
        }
    }
}

// The coordinate steps of models 4 and 7: delta x 255 / dy in single
// precision, as delta x (255 x approximate reciprocal of dy), the factor
// formed once per side, rounded to nearest (ties to even). The 255 (not 256)
// leaves the walked value delta / 256 short of the lower corner's.
constexpr float kShortScale = 255.f;
inline float ApproxSideFactor(int32_t dy) { return dy > 0 ? kShortScale * ApproxRcp(float(dy)) : 0.f; }
inline Fix24_8 ApproxShortStep(int32_t delta, float factor) { return RoundToInt(float(delta) * factor); }

// Model 8's steps: (delta x 255) / dy divided exactly in single precision
// (the product formed in integers), rounded to nearest; 0 on a side with dy = 0.
inline Fix24_8 ExactShortStep(int32_t delta, int32_t dy)
{
    return dy > 0 ? RoundToInt(float(WrapMul(delta, int32_t(kShortScale))) / float(dy)) : 0;
}

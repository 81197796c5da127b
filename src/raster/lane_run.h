// The row rule of the textured fillers (models 3 to 8) kept in the sides'
// own lanes: the values of a row's two ends stay in the four-lane groups the
// side walk carries, the per-pixel steps are formed four lanes at a time, and
// the pixel lanes are broadcast from them. Same values as DepthRun's scalar
// walk: a row of a few pixels otherwise spends most of its time moving its
// values between scalars and lanes and dividing them one at a time.
#pragma once

#include "raster/depth_run.h"

#include <cstdint>
#include <utility>

// DivPositive of each lane by the positive n: a / n truncated, exactly, for
// every int32 a (see the exact integer quotients in simd.h).
[[gnu::always_inline]] inline I32x4 DivPositiveLanes(I32x4 a, int32_t n)
{
    const F64x2 d = SplatDouble(double(n));
    return TruncatePairsToInt(ToDouble(a) / d, ToDoubleHigh(a) / d);
}
// The same for lanes 0 and 1 only; lanes 2 and 3 come out 0.
[[gnu::always_inline]] inline I32x4 DivPositiveLowLanes(I32x4 a, int32_t n)
{
    return TruncatePairsToInt(ToDouble(a) / SplatDouble(double(n)), SplatDouble(0.0));
}
// RoundedRunStep of each lane: the wrapping difference over n, in single
// precision, rounded to nearest.
[[gnu::always_inline]] inline I32x4 RoundedLaneSteps(I32x4 difference, int32_t n)
{
    return RoundToInt(ToFloat(difference) / Splat(float(n)));
}
// SideStep24_8 of four deltas on a side of dy rows.
[[gnu::always_inline]] inline I32x4 SideSteps24_8(I32x4 delta, int32_t dy)
{
    return dy > 0 ? DivPositiveLanes(ShiftLeft<kFix24_8Shift>(delta), dy) : ZeroI();
}

// A row after ordering and clipping: pixel k of the run (x = x1 + k) has the
// value of lane i of group g equal to start.g[g] + k x step.g[g] in that lane,
// wrapping. The lanes are those of the sides (lane 0 of group 0 is x, unused).
template <int N> struct LaneRun {
    int32_t x1, x2;
    SideValues<N> start, step;
};

// A row whose ends have the integer x xa and xb and the values va and vb:
// false when the run is empty or off the view; otherwise the ends are ordered
// left to right, steps(from, to, n) gives group g's per-pixel steps over the
// n pixels (from and to the groups of the left and right end) and a run
// starting left of the view is advanced by the clipped pixels.
template <int N, typename StepsFn>
[[gnu::always_inline]] inline bool PrepareLaneRun(int32_t xa, int32_t xb, const SideValues<N>& va,
                                                  const SideValues<N>& vb, int width, LaneRun<N>& run,
                                                  StepsFn&& steps)
{
    if (xa == xb)
        return false;
    SideValues<N> a = va, b = vb;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(a, b);
    }
    if (xa >= width || xb <= 0)
        return false;
    const int32_t n = xb - xa;
    #pragma GCC unroll 4
    for (int g = 0; g < SideValues<N>::kGroups; ++g)
        run.step.g[g] = steps(g, a.g[g], b.g[g], n);
    run.start = a;
    run.x1 = xa;
    if (xa < 0) {
        const I32x4 clipped = Splat(-xa);
        #pragma GCC unroll 4
        for (int g = 0; g < SideValues<N>::kGroups; ++g)
            run.start.g[g] += run.step.g[g] * clipped;
        run.x1 = 0;
    }
    run.x2 = xb > width ? width : xb;
    return true;
}

// Lane `lane` of group `group` of a run as the lanes of its first four
// pixels, and their advance per group: RunLanes and RunStride of that value.
template <int group, int lane, int N> [[gnu::always_inline]] inline I32x4 PixelLanes(const LaneRun<N>& run)
{
    return Shuffle<lane, lane, lane, lane>(run.start.g[group]) +
           Lanes0123() * Shuffle<lane, lane, lane, lane>(run.step.g[group]);
}
template <int group, int lane, int N> [[gnu::always_inline]] inline I32x4 PixelStride(const LaneRun<N>& run)
{
    return ShiftLeft<2>(Shuffle<lane, lane, lane, lane>(run.step.g[group]));
}

// DrawDepthRun's rule over pixel lanes: lanes[0] is the depth, group(lanes)
// the four colours. At the view's right edge, where a group would pass W, the
// group is formed once more and its lanes inside the run are written one at a
// time; group() only reads tables at wrapped indices, so the lanes past the
// run are harmless.
template <int K, typename GroupFn>
[[gnu::always_inline]] inline void DrawLaneRun(int32_t x1, int32_t x2, int32_t y, const RasterTarget& t,
                                               I32x4 (&lanes)[K], const I32x4 (&strides)[K], GroupFn&& group)
{
    int32_t* depth = IntDepthRow(t, y);
    uint32_t* pixels = PixelRow(t, y);
    int32_t x = x1;
    for (; GroupFits(x, x2, t.width); x += kGroupLanes) {
        const I32x4 stored = LoadI(depth + x);
        const I32x4 pass = LanesInside(CmpLt(lanes[0], stored), x, x2);
        if (AnyLane(pass))
            StoreGroup(pass, depth + x, lanes[0], stored, pixels + x, group(lanes));
        #pragma GCC unroll 8
        for (int i = 0; i < K; ++i)
            lanes[i] += strides[i];
    }
    if (x < x2) {
        alignas(16) int32_t z[kGroupLanes];
        alignas(16) uint32_t colour[kGroupLanes];
        StoreAlignedI(z, lanes[0]);
        StoreAlignedI(colour, group(lanes));
        for (int32_t j = 0; x + j < x2; ++j) {
            if (z[j] < depth[x + j]) {
                depth[x + j] = z[j];
                pixels[x + j] = colour[j];
            }
        }
    }
}

// A corner's quantities in the lanes of its sides (x in lane 0 of group 0),
// unscaled: formed once per corner rather than once for each side that
// starts or ends there, and ordered by row as the corners themselves.
template <int N> struct CornerLanes {
    ScreenVertex p;
    SideValues<N> raw;
};
// The per-lane differences bottom - top of two corners.
template <int N>
[[gnu::always_inline]] inline SideValues<N> LaneDeltas(const CornerLanes<N>& top, const CornerLanes<N>& bottom)
{
    SideValues<N> d;
    #pragma GCC unroll 4
    for (int g = 0; g < SideValues<N>::kGroups; ++g)
        d.g[g] = bottom.raw.g[g] - top.raw.g[g];
    return d;
}

// A side's start at a corner when every quantity walks in 24.8: each lane
// of the corner shifted up by 8.
template <int N> [[gnu::always_inline]] inline SideValues<N> SideStart24_8(const CornerLanes<N>& c)
{
    SideValues<N> s;
    #pragma GCC unroll 4
    for (int g = 0; g < SideValues<N>::kGroups; ++g)
        s.g[g] = ShiftLeft<kFix24_8Shift>(c.raw.g[g]);
    return s;
}

// FillTriangleRows with the rows handed over in lane form:
// row(y, xLong, xShort, longSide, shortSide), x the sides' integer x
// (lane 0 of group 0, floored).
template <auto SideStart, auto SideStep, typename Corner, typename RowFn>
[[gnu::always_inline]] inline void FillTriangleLanes(const Corner& c0, const Corner& c1, const Corner& c2, int ystart,
                                                     int yend, const RasterTarget& t, RowFn&& row)
{
    Corner v0 = c0, v1 = c1, v2 = c2;
    OrderCornersByRow(v0, v1, v2);
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))
        return;
    using Side = decltype(SideStart(v0));
    const int bottom = std::min<int>(v2.p.y, yend);
    WalkSides(v0.p.y, v1.p.y, v2.p.y, SideStart(v0), SideStart(v1), SideStep(v0, v2), SideStep(v0, v1),
              SideStep(v1, v2), ystart, yend,
              [&](int y, const Side& longSide, const Side& shortSide) __attribute__((always_inline)) {
                  const int32_t xa = FloorFix24_8(Lane<0>(longSide.g[0]));
                  const int32_t xb = FloorFix24_8(Lane<0>(shortSide.g[0]));
                  // Rows below the face's last belong to faces of their own.
                  if (y + kPrefetchRowsAhead < bottom)
                      PrefetchRow(t, y + kPrefetchRowsAhead, xa, xb);
                  row(y, xa, xb, longSide, shortSide);
              });
}

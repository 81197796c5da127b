// The row rule the integer-depth span fillers share: order and clip a row's
// two ends, step N values along it (value 0 the depth), and draw the pixels
// whose depth is less than the stored one, scalar or four at a time.
//
// What differs between fillers comes in as small always-inline functors: the
// values an end carries, the per-pixel step rule, the pixel of a set of
// values and the four pixels of a group of lanes.
#pragma once

#include "raster/raster_target.h"
#include "raster/span_common.h"
#include "raster/triangle_setup.h"

#include <cstdint>
#include <utility>

// N 32-bit values padded with zeros to whole groups of four, so a step rule
// may load and store them four lanes at a time.
template <int N> struct RunValues {
    static constexpr int kPadded = (N + 3) / 4 * 4;
    int32_t v[kPadded];
};

// A row after ordering, clipping and the per-pixel steps: pixel k of the run
// (x = x1 + k) has value i equal to start[i] + k x step[i], wrapping.
template <int N> struct DepthRun {
    int32_t x1, x2;
    int32_t start[RunValues<N>::kPadded], step[RunValues<N>::kPadded];

    int32_t ValueAt(int i, int32_t k) const { return WrapAdd(start[i], WrapMul(step[i], k)); }
};

// The per-pixel step of a value over a run of n pixels, truncated.
constexpr int32_t TruncatedRunStep(int32_t from, int32_t to, int32_t n) { return DivPositive(WrapSub(to, from), n); }
// TruncatedRunStep of values 0 .. N - 1, a step rule for PrepareDepthRun.
template <int N> struct TruncatedRunSteps {
    [[gnu::always_inline]] void operator()(const int32_t* from, const int32_t* to, int32_t n, int32_t* step) const
    {
#pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            step[i] = TruncatedRunStep(from[i], to[i], n);
    }
};

// The ends of a span {y, first, second, ystart, yend} left to right in a and
// b. False (nothing to draw) for a row outside [ystart, yend) and for a run
// that is empty or off the view.
template <typename Span, typename End>
[[gnu::always_inline]] inline bool OrderedRunEnds(const Span& s, int width, End& a, End& b)
{
    if (s.y < s.ystart || s.y >= s.yend)
        return false;
    a = s.first;
    b = s.second;
    if (a.x == b.x)
        return false;
    if (a.x > b.x)
        std::swap(a, b);
    return a.x < width && b.x > 0;
}

// The row rule after OrderedRunEnds: values(end) gives an end's
// RunValues<N>, steps(from, to, n, step) fills step[] for a run of n pixels.
// A run starting left of the view advances its values by the clipped pixels.
// Returns false when the row draws nothing.
template <int N, typename Span, typename ValuesFn, typename StepsFn>
[[gnu::always_inline]] inline bool PrepareDepthRun(const Span& s, int width, DepthRun<N>& run, ValuesFn&& values,
                                                   StepsFn&& steps)
{
    decltype(s.first) a, b;
    if (!OrderedRunEnds(s, width, a, b))
        return false;
    const int32_t n = b.x - a.x;
    const RunValues<N> from = values(a), to = values(b);
    steps(from.v, to.v, n, run.step);
    #pragma GCC unroll 8
    for (int i = 0; i < N; ++i)
        run.start[i] = from.v[i];
    run.x1 = a.x;
    if (run.x1 < 0) {
        #pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            run.start[i] = WrapAdd(run.start[i], WrapMul(run.step[i], -run.x1));
        run.x1 = 0;
    }
    run.x2 = b.x > width ? width : b.x;
    return true;
}

// The scalar rule over a prepared run of row y: pixel(value) is the colour
// of a pixel whose values are value[0 .. N - 1]. The depth is stored with it.
template <int N, typename PixelFn>
[[gnu::always_inline]] inline void DrawDepthRunScalar(const DepthRun<N>& run, int32_t y, const RasterTarget& t,
                                                      PixelFn&& pixel)
{
    int32_t* depth = IntDepthRow(t, y);
    uint32_t* pixels = PixelRow(t, y);
    int32_t value[N];
    #pragma GCC unroll 8
    for (int i = 0; i < N; ++i)
        value[i] = run.start[i];
    for (int32_t x = run.x1; x < run.x2; ++x) {
        if (value[0] < depth[x]) {
            depth[x] = value[0];
            pixels[x] = pixel(value);
        }
        #pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            value[i] = WrapAdd(value[i], run.step[i]);
    }
}

// The same rule four pixels at a time: group(lanes) gives the four colours of
// a group whose values are lanes[0 .. N - 1]. Whole groups first; the last,
// partial group is drawn masked with no branch on what passes, because the
// rows of small faces are mostly that one group, and branches on their
// lengths and depths are a guess every row. Pixels at the view's right edge
// that a group would carry past W go through pixel(value), each pixel's
// values formed directly from the run's starts and steps.
template <int N, typename PixelFn, typename GroupFn>
[[gnu::always_inline]] inline void DrawDepthRun(const DepthRun<N>& run, int32_t y, const RasterTarget& t,
                                                PixelFn&& pixel, GroupFn&& group)
{
    int32_t* depth = IntDepthRow(t, y);
    uint32_t* pixels = PixelRow(t, y);
    I32x4 lanes[N], strides[N];
    #pragma GCC unroll 8
    for (int i = 0; i < N; ++i) {
        lanes[i] = RunLanes(run.start[i], run.step[i]);
        strides[i] = RunStride(run.step[i]);
    }
    int32_t x = run.x1;
    for (; x + kGroupLanes <= run.x2; x += kGroupLanes) {
        const I32x4 stored = LoadI(depth + x);
        const I32x4 pass = CmpLt(lanes[0], stored);
        if (AnyLane(pass))
            StoreGroup(pass, depth + x, lanes[0], stored, pixels + x, group(lanes));
        #pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            lanes[i] += strides[i];
    }
    if (x >= run.x2)
        return;
    if (x + kGroupLanes <= t.width) {
        const I32x4 stored = LoadI(depth + x);
        const I32x4 pass = CmpLt(lanes[0], stored) & FirstLanes(run.x2 - x);
        StoreI(depth + x, Select(pass, lanes[0], stored));
        StoreWhere(pass, pixels + x, group(lanes));
        return;
    }
    for (; x < run.x2; ++x) {
        const int32_t k = x - run.x1;
        int32_t value[N];
        #pragma GCC unroll 8
        for (int i = 0; i < N; ++i)
            value[i] = run.ValueAt(i, k);
        if (value[0] < depth[x]) {
            depth[x] = value[0];
            pixels[x] = pixel(value);
        }
    }
}

// A filler's triangle: corners ordered by row, the band early-out, the walk
// of the two sides. SideStart(corner) and SideStep(top, bottom) give a side's
// SideValues, EndOf(side) a row end (with its integer x); for each row in the
// band, after asking for the cache lines a few rows below,
// row(y, longEnd, shortEnd) draws it.
template <auto SideStart, auto SideStep, auto EndOf, typename Corner, typename RowFn>
[[gnu::always_inline]] inline void FillTriangleRows(const Corner& c0, const Corner& c1, const Corner& c2, int ystart,
                                                    int yend, const RasterTarget& t, RowFn&& row)
{
    Corner v0 = c0, v1 = c1, v2 = c2;
    OrderCornersByRow(v0, v1, v2);
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))
        return;
    using Side = decltype(SideStart(v0));
    WalkSides(v0.p.y, v1.p.y, v2.p.y, SideStart(v0), SideStart(v1), SideStep(v0, v2), SideStep(v0, v1),
              SideStep(v1, v2), ystart, yend, [&](int y, const Side& longSide, const Side& shortSide) {
                  const auto a = EndOf(longSide), b = EndOf(shortSide);
                  PrefetchRow(t, y + kPrefetchRowsAhead, a.x, b.x);
                  row(y, a, b);
              });
}

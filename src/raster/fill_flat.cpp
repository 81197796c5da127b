// FillFlat and SpanFlat.
#include "raster/fill_flat.h"

#include "raster/depth_run.h"

namespace {

// Side quantities: x in 22.10, depth in 24.8.
using FlatSide = SideValues<2>;

// Whole pixels and depths gain their fraction bits here: x = 5 becomes 5120, depth 5 becomes 1280.
[[gnu::always_inline]] inline FlatSide SideStart(const FlatCorner& c) { return {{ToFix22_10(c.p.x), ToFix24_8(c.depth)}}; }

// The change of x and depth per row down a side, truncated. For x from 0 to 5 over 3 rows the step
// is 5120 / 3 = 1706, so three steps reach 5118, which floors to column 4.
[[gnu::always_inline]] inline FlatSide SideStep(const FlatCorner& top, const FlatCorner& bottom)
{
    const int32_t dy = bottom.p.y - top.p.y;
    // A side with no height has no rows to step over, and dividing by dy would fail.
    if (dy <= 0)
        return {{0, 0}};
    return {{DivPositive(ToFix22_10(bottom.p.x - top.p.x), dy), DivPositive(ToFix24_8(bottom.depth - top.depth), dy)}};
}

// Just x drops its fraction; the depth stays 24.8, the form the row compares and stores.
FlatEnd EndOf(const FlatSide& s) { return {FloorFix22_10(s.Get<0>()), s.Get<1>()}; }

using FlatRun = DepthRun<1>;    // the depth alone

// Depths 2560 at x = 10 and 2570 at x = 14 give a step of 10 / 4 = 2, so the pixels hold 2560,
// 2562, 2564 and 2566.
[[gnu::always_inline]] inline bool PrepareRun(const FlatSpan& s, int width, FlatRun& run)
{
    return PrepareDepthRun(
        s, width, run, [](const FlatEnd& e) __attribute__((always_inline)) { return RunValues<1>{{e.z}}; },
        TruncatedRunSteps<1>{});
}

} // namespace

void SpanFlatScalar(const FlatSpan& s, const RasterTarget& t)
{
    FlatRun run;
    if (PrepareRun(s, t.width, run))
        DrawDepthRunScalar(run, s.y, t, [&](const int32_t*) __attribute__((always_inline)) { return s.colour; });
}

namespace {

[[gnu::always_inline]] inline void SpanFlatRow(const FlatSpan& s, const RasterTarget& t)
{
    FlatRun run;
    if (!PrepareRun(s, t.width, run))
        return;
    const I32x4 colour = Splat(int32_t(s.colour));
    // DrawDepthRun needs both functors: the group one for four lanes, the scalar one for a tail
    // too close to the right edge for a whole group.
    DrawDepthRun(
        run, s.y, t, [&](const int32_t*) __attribute__((always_inline)) { return s.colour; },
        [&](const I32x4*) __attribute__((always_inline)) { return colour; });
}

} // namespace

void SpanFlat(const FlatSpan& s, const RasterTarget& t) { SpanFlatRow(s, t); }

void FillFlat(const FlatCorner& c0, const FlatCorner& c1, const FlatCorner& c2, int ystart, int yend, uint32_t colour,
              const RasterTarget& t)
{
    // Byte 3 is set once here; the span functions write s.colour as given.
    const uint32_t opaque = colour | kOpaqueByte3;
    FillTriangleRows<SideStart, SideStep, EndOf>(c0, c1, c2, ystart, yend, t,
                                                 [&](int y, const FlatEnd& a, const FlatEnd& b) __attribute__((always_inline)) {
                                                     // The ends arrive as long and short side, in either
                                                     // x order; OrderedRunEnds swaps them if needed.
                                                     SpanFlatRow(FlatSpan{y, a, b, opaque, ystart, yend}, t);
                                                 });
}

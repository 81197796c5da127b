// The head FillBump and FillDoubleTextured share: a corner's integer depth
// and two coordinate pairs (u, v and eu, ev) walked down the sides and along
// the rows the same way. The corner, end and span records of the two keep
// their own names; they are read here member by member in order.
#pragma once

#include "raster/lane_run.h"

#include <cstdint>

namespace paired {

// Side quantities: x and depth stepped by (delta x 256) / dy, the four
// coordinates by the rounded delta x 255 / dy. In lanes {x, depth, u, v}
// {eu, ev, 0, 0}.
enum : int { kX, kDepth, kU, kV, kEu, kEv, kQuantities };
using Side = SideValues<kQuantities>;

using Corner = CornerLanes<kQuantities>;

// A corner {p, depth, u, v, eu, ev}.
template <typename Record> [[gnu::always_inline]] inline Corner LanesOf(const Record& c)
{
    const auto& [p, depth, u, v, eu, ev] = c;
    Corner l{p, {}};
    l.raw.g[0] = MakeI32x4(p.x, depth, u, v);
    l.raw.g[1] = MakeI32x4(eu, ev, 0, 0);
    return l;
}

[[gnu::always_inline]] inline Side SideStart(const Corner& c) { return SideStart24_8(c); }

// SideStep24_8 of x and depth, ApproxShortStep of the coordinates: per lane
// the same conversion, product and rounding.
[[gnu::always_inline]] inline Side SideStep(const Corner& top, const Corner& bottom)
{
    const int32_t dy = bottom.p.y - top.p.y;
    Side s;
    if (dy <= 0) {
        s.g[0] = s.g[1] = ZeroI();
        return s;
    }
    const F32x4 f = Splat(ApproxSideFactor(dy));
    const Side d = LaneDeltas(top, bottom);
    s.g[0] = BlendLanes<0b1100>(DivPositiveLowLanes(ShiftLeft<kFix24_8Shift>(d.g[0]), dy),
                                RoundToInt(ToFloat(d.g[0]) * f));
    s.g[1] = RoundToInt(ToFloat(d.g[1]) * f);
    return s;
}

// An end {x, u, v, eu, ev, depth} in side lanes (x unused).
template <typename End> [[gnu::always_inline]] inline Side LaneSideOf(const End& e)
{
    const auto& [x, u, v, eu, ev, depth] = e;
    Side s;
    s.g[0] = MakeI32x4(0, depth, u, v);
    s.g[1] = MakeI32x4(eu, ev, 0, 0);
    return s;
}

// Per pixel: the depth stepped by the truncated difference over the run, the
// four coordinates by the rounded one.
[[gnu::always_inline]] inline bool PrepareLaneRun(int32_t xa, int32_t xb, const Side& a, const Side& b, int width,
                                                  LaneRun<kQuantities>& run)
{
    return ::PrepareLaneRun(xa, xb, a, b, width, run,
                            [](int g, I32x4 from, I32x4 to, int32_t n) __attribute__((always_inline)) {
                                const I32x4 d = to - from;
                                const I32x4 rounded = RoundedLaneSteps(d, n);
                                return g == 0 ? BlendLanes<0b0010>(rounded, DivPositiveLowLanes(d, n)) : rounded;
                            });
}

// The pixel lanes of a prepared run: depth, u, v, eu, ev.
enum : int { kLaneDepth, kLaneU, kLaneV, kLaneEu, kLaneEv, kLanes };
[[gnu::always_inline]] inline void RunPixelLanes(const LaneRun<kQuantities>& run, I32x4 (&lanes)[kLanes],
                                                 I32x4 (&strides)[kLanes])
{
    lanes[kLaneDepth] = PixelLanes<0, 1>(run);
    lanes[kLaneU] = PixelLanes<0, 2>(run);
    lanes[kLaneV] = PixelLanes<0, 3>(run);
    lanes[kLaneEu] = PixelLanes<1, 0>(run);
    lanes[kLaneEv] = PixelLanes<1, 1>(run);
    strides[kLaneDepth] = PixelStride<0, 1>(run);
    strides[kLaneU] = PixelStride<0, 2>(run);
    strides[kLaneV] = PixelStride<0, 3>(run);
    strides[kLaneEu] = PixelStride<1, 0>(run);
    strides[kLaneEv] = PixelStride<1, 1>(run);
}

// The scalar rule's run: the depth stepped by the truncated difference over
// the run, the four coordinates by the rounded one.
enum : int { kRunDepth, kRunU, kRunV, kRunEu, kRunEv, kRunValues };
using Run = DepthRun<kRunValues>;

template <typename Span> [[gnu::always_inline]] inline bool PrepareRun(const Span& s, int width, Run& run)
{
    return PrepareDepthRun(
        s, width, run,
        [](const auto& e) __attribute__((always_inline)) {
            const auto& [x, u, v, eu, ev, depth] = e;
            return RunValues<kRunValues>{{depth, u, v, eu, ev}};
        },
        [](const int32_t* from, const int32_t* to, int32_t n, int32_t* step) __attribute__((always_inline)) {
            step[kRunDepth] = TruncatedRunStep(from[kRunDepth], to[kRunDepth], n);
            static_assert(kRunEv - kRunU == 3);
            StoreI(step + kRunU, RoundedRunSteps(LoadI(from + kRunU), LoadI(to + kRunU), n));
        });
}

} // namespace paired

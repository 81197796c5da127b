// The head FillBump and FillDoubleTextured share: a corner's integer depth
// and two coordinate pairs (u, v and eu, ev) walked down the sides and along
// the rows the same way. The corner, end and span records of the two keep
// their own names; they are read here member by member in order.
#pragma once

#include "raster/depth_run.h"

#include <cstdint>

namespace paired {

// Side quantities: x and depth stepped by (delta x 256) / dy, the four
// coordinates by the rounded delta x 255 / dy.
enum : int { kX, kDepth, kU, kV, kEu, kEv, kQuantities };
using Side = SideValues<kQuantities>;

// A corner {p, depth, u, v, eu, ev}.
template <typename Corner> [[gnu::always_inline]] inline Side SideStart(const Corner& c)
{
    const auto& [p, depth, u, v, eu, ev] = c;
    return {{ToFix24_8(p.x), ToFix24_8(depth), ToFix24_8(u), ToFix24_8(v), ToFix24_8(eu), ToFix24_8(ev)}};
}

template <typename Corner> [[gnu::always_inline]] inline Side SideStep(const Corner& top, const Corner& bottom)
{
    const auto& [p0, depth0, u0, v0, eu0, ev0] = top;
    const auto& [p1, depth1, u1, v1, eu1, ev1] = bottom;
    const int32_t dy = p1.y - p0.y;
    const float f = ApproxSideFactor(dy);
    return {{SideStep24_8(p1.x - p0.x, dy), SideStep24_8(depth1 - depth0, dy), ApproxShortStep(u1 - u0, f),
             ApproxShortStep(v1 - v0, f), ApproxShortStep(eu1 - eu0, f), ApproxShortStep(ev1 - ev0, f)}};
}

// An end {x, u, v, eu, ev, depth}.
template <typename End> End EndOf(const Side& s)
{
    return {FloorFix24_8(s.Get<kX>()), s.Get<kU>(), s.Get<kV>(), s.Get<kEu>(), s.Get<kEv>(), s.Get<kDepth>()};
}

// Per pixel: the depth stepped by the truncated difference over the run, the
// four coordinates by the rounded one.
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

// FillBump and SpanBump.
#include "raster/fill_bump.h"

#include "raster/bump_lookup.h"
#include "raster/depth_run.h"

namespace {

enum : int { kX, kDepth, kTu, kTv, kEu, kEv, kQuantities };
using Side = SideValues<kQuantities>;

[[gnu::always_inline]] inline Side SideStart(const BumpCorner& c)
{
    return {{ToFix24_8(c.p.x), ToFix24_8(c.depth), ToFix24_8(c.tu), ToFix24_8(c.tv), ToFix24_8(c.eu),
             ToFix24_8(c.ev)}};
}

[[gnu::always_inline]] inline Side SideStep(const BumpCorner& top, const BumpCorner& bottom)
{
    const int32_t dy = bottom.p.y - top.p.y;
    const float f = ApproxSideFactor(dy);
    return {{SideStep24_8(bottom.p.x - top.p.x, dy), SideStep24_8(bottom.depth - top.depth, dy),
             ApproxShortStep(bottom.tu - top.tu, f), ApproxShortStep(bottom.tv - top.tv, f),
             ApproxShortStep(bottom.eu - top.eu, f), ApproxShortStep(bottom.ev - top.ev, f)}};
}

BumpEnd EndOf(const Side& s) { return {FloorFix24_8(s.Get<kX>()), s.Get<kTu>(), s.Get<kTv>(), s.Get<kEu>(), s.Get<kEv>(), s.Get<kDepth>()}; }

// Per pixel: the depth stepped by the truncated difference over the run, the
// four coordinates by the rounded one.
enum : int { kRunDepth, kRunTu, kRunTv, kRunEu, kRunEv, kRunValues };
using Run = DepthRun<kRunValues>;

[[gnu::always_inline]] inline bool PrepareRun(const BumpSpan& s, int width, Run& run)
{
    return PrepareDepthRun(
        s, width, run,
        [](const BumpEnd& e) __attribute__((always_inline)) {
            return RunValues<kRunValues>{{e.depth, e.tu, e.tv, e.eu, e.ev}};
        },
        [](const int32_t* from, const int32_t* to, int32_t n, int32_t* step) __attribute__((always_inline)) {
            step[kRunDepth] = TruncatedRunStep(from[kRunDepth], to[kRunDepth], n);
            static_assert(kRunEv - kRunTu == 3);
            StoreI(step + kRunTu, RoundedRunSteps(LoadI(from + kRunTu), LoadI(to + kRunTu), n));
        });
}

// The depth is stored whether or not the lookup stayed on the map.
uint32_t BumpPixel(const BumpTables& m, const int32_t* value)
{
    bool onMap;
    return BumpedEnvTexel(m.bumpMap, m.envMap, value[kRunTu], value[kRunTv], value[kRunEu], value[kRunEv], onMap);
}

} // namespace

void SpanBumpScalar(const BumpSpan& s, const BumpTables& m, const RasterTarget& t)
{
    Run run;
    if (PrepareRun(s, t.width, run))
        DrawDepthRunScalar(run, s.y, t, [&](const int32_t* value) __attribute__((always_inline)) { return BumpPixel(m, value); });
}

namespace {

[[gnu::always_inline]] inline void SpanBumpRow(const BumpSpan& s, const BumpTables& m, const RasterTarget& t)
{
    Run run;
    if (!PrepareRun(s, t.width, run))
        return;
    DrawDepthRun(
        run, s.y, t, [&](const int32_t* value) __attribute__((always_inline)) { return BumpPixel(m, value); },
        [&](const I32x4* lanes) __attribute__((always_inline)) {
            I32x4 onMap;
            return m.slopes ? BumpedEnvTexelsFromSlopes(m.slopes, m.envMap, lanes[kRunTu], lanes[kRunTv],
                                                        lanes[kRunEu], lanes[kRunEv], onMap)
                            : BumpedEnvTexels(m.bumpMap, m.envMap, lanes[kRunTu], lanes[kRunTv], lanes[kRunEu],
                                              lanes[kRunEv], onMap);
        });
}

} // namespace

void SpanBump(const BumpSpan& s, const BumpTables& m, const RasterTarget& t) { SpanBumpRow(s, m, t); }

void FillBump(const BumpCorner& c0, const BumpCorner& c1, const BumpCorner& c2, int ystart, int yend,
              const BumpTables& m, const RasterTarget& t)
{
    FillTriangleRows<SideStart, SideStep, EndOf>(c0, c1, c2, ystart, yend, t,
                                                 [&](int y, const BumpEnd& a, const BumpEnd& b) __attribute__((always_inline)) {
                                                     SpanBumpRow(BumpSpan{y, a, b, ystart, yend}, m, t);
                                                 });
}

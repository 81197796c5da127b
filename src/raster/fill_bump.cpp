// FillBump and SpanBump.
#include "raster/fill_bump.h"

#include "raster/bump_lookup.h"
#include "raster/span_common.h"
#include "raster/triangle_setup.h"

#include <utility>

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

enum : int { kRunDepth, kRunTu, kRunTv, kRunEu, kRunEv, kRunValues };
struct Run {
    int32_t x1, x2;
    int32_t start[kRunValues], step[kRunValues];
};

[[gnu::always_inline]] inline bool PrepareRun(const BumpSpan& s, int width, Run& run)
{
    if (s.y < s.ystart || s.y >= s.yend)
        return false;
    BumpEnd a = s.first, b = s.second;
    if (a.x == b.x)
        return false;
    if (a.x > b.x)
        std::swap(a, b);
    if (a.x >= width || b.x <= 0)
        return false;
    const int32_t n = b.x - a.x;
    const int32_t from[kRunValues] = {a.depth, a.tu, a.tv, a.eu, a.ev};
    const int32_t to[kRunValues] = {b.depth, b.tu, b.tv, b.eu, b.ev};
    run.step[kRunDepth] = DivPositive(WrapSub(to[kRunDepth], from[kRunDepth]), n);
    static_assert(kRunEv - kRunTu == 3);
    StoreI(run.step + kRunTu, RoundedRunSteps(LoadI(from + kRunTu), LoadI(to + kRunTu), n));
    for (int i = 0; i < kRunValues; ++i)
        run.start[i] = from[i];
    run.x1 = a.x;
    if (run.x1 < 0) {
        for (int i = 0; i < kRunValues; ++i)
            run.start[i] = WrapAdd(run.start[i], WrapMul(run.step[i], -run.x1));
        run.x1 = 0;
    }
    run.x2 = b.x > width ? width : b.x;
    return true;
}

uint32_t BumpPixel(const BumpTables& m, const int32_t value[kRunValues])
{
    bool onMap;
    return BumpedEnvTexel(m.bumpMap, m.envMap, value[kRunTu], value[kRunTv], value[kRunEu], value[kRunEv], onMap);
}

} // namespace

void SpanBumpScalar(const BumpSpan& s, const BumpTables& m, const RasterTarget& t)
{
    Run run;
    if (!PrepareRun(s, t.width, run))
        return;
    int32_t* depth = IntDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    int32_t value[kRunValues];
    for (int i = 0; i < kRunValues; ++i)
        value[i] = run.start[i];
    for (int32_t x = run.x1; x < run.x2; ++x) {
        if (value[kRunDepth] < depth[x]) {
            pixels[x] = BumpPixel(m, value);
            depth[x] = value[kRunDepth];    // stored whether or not the lookup stayed on the map
        }
        for (int i = 0; i < kRunValues; ++i)
            value[i] = WrapAdd(value[i], run.step[i]);
    }
}

namespace {

[[gnu::always_inline]] inline void SpanBumpRow(const BumpSpan& s, const BumpTables& m, const RasterTarget& t)
{
    Run run;
    if (!PrepareRun(s, t.width, run))
        return;
    int32_t* depth = IntDepthRow(t, s.y);
    uint32_t* pixels = PixelRow(t, s.y);
    I32x4 lanes[kRunValues], strides[kRunValues];
    for (int i = 0; i < kRunValues; ++i) {
        lanes[i] = RunLanes(run.start[i], run.step[i]);
        strides[i] = RunStride(run.step[i]);
    }
    int32_t x = run.x1;
    for (; GroupFits(x, run.x2, t.width); x += kGroupLanes) {
        const I32x4 stored = LoadI(depth + x);
        const I32x4 pass = LanesInside(CmpLt(lanes[kRunDepth], stored), x, run.x2);
        if (AnyLane(pass)) {
            I32x4 onMap;
            const I32x4 env = m.slopes ? BumpedEnvTexelsFromSlopes(m.slopes, m.envMap, lanes[kRunTu], lanes[kRunTv],
                                                                   lanes[kRunEu], lanes[kRunEv], onMap)
                                       : BumpedEnvTexels(m.bumpMap, m.envMap, lanes[kRunTu], lanes[kRunTv],
                                                         lanes[kRunEu], lanes[kRunEv], onMap);
            StoreGroup(pass, depth + x, lanes[kRunDepth], stored, pixels + x, env);
        }
        for (int i = 0; i < kRunValues; ++i)
            lanes[i] += strides[i];
    }
    for (; x < run.x2; ++x) {
        const int32_t k = x - run.x1;
        int32_t value[kRunValues];
        for (int i = 0; i < kRunValues; ++i)
            value[i] = WrapAdd(run.start[i], WrapMul(run.step[i], k));
        if (value[kRunDepth] < depth[x]) {
            pixels[x] = BumpPixel(m, value);
            depth[x] = value[kRunDepth];
        }
    }
}

} // namespace

void SpanBump(const BumpSpan& s, const BumpTables& m, const RasterTarget& t) { SpanBumpRow(s, m, t); }

void FillBump(const BumpCorner& c0, const BumpCorner& c1, const BumpCorner& c2, int ystart, int yend,
              const BumpTables& m, const RasterTarget& t)
{
    BumpCorner v0 = c0, v1 = c1, v2 = c2;
    OrderCornersByRow(v0, v1, v2);
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))
        return;
    WalkSides<kQuantities>(v0.p.y, v1.p.y, v2.p.y, SideStart(v0), SideStart(v1), SideStep(v0, v2), SideStep(v0, v1),
                           SideStep(v1, v2), ystart, yend, [&](int y, const Side& longSide, const Side& shortSide) {
                               const BumpSpan span{y, EndOf(longSide), EndOf(shortSide), ystart, yend};
                               PrefetchRow(t, y + kPrefetchRowsAhead, span.first.x, span.second.x);
                               SpanBumpRow(span, m, t);
                           });
}

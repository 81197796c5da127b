// FillBumpTextured and SpanBumpTextured.
#include "raster/fill_bump_textured.h"

#include "raster/bump_lookup.h"
#include "raster/span_common.h"
#include "raster/triangle_setup.h"

#include <utility>

namespace {

enum : int { kX, kDepth, kTu, kTv, kEu, kEv, kTu2, kTv2, kQuantities };
using Side = SideValues<kQuantities>;

[[gnu::always_inline]] inline Side SideStart(const BumpTexturedCorner& c)
{
    return {{ToFix24_8(c.p.x), ToFix24_8(c.depth), ToFix24_8(c.tu), ToFix24_8(c.tv), ToFix24_8(c.eu),
             ToFix24_8(c.ev), ToFix24_8(c.tu2), ToFix24_8(c.tv2)}};
}

// ExactShortStep of the eight quantities, four lanes at a time: per lane the
// same wrapping product, conversion, division and rounding.
[[gnu::always_inline]] inline Side SideStep(const BumpTexturedCorner& top, const BumpTexturedCorner& bottom)
{
    const int32_t dy = bottom.p.y - top.p.y;
    Side out;
    if (dy <= 0) {
        out.g[0] = out.g[1] = ZeroI();
        return out;
    }
    const I32x4 scale = Splat(int32_t(kShortScale));
    const F32x4 rows = Splat(float(dy));
    const I32x4 d0 = MakeI32x4(bottom.p.x - top.p.x, bottom.depth - top.depth, bottom.tu - top.tu, bottom.tv - top.tv);
    const I32x4 d1 = MakeI32x4(bottom.eu - top.eu, bottom.ev - top.ev, bottom.tu2 - top.tu2, bottom.tv2 - top.tv2);
    out.g[0] = RoundToInt(ToFloat(d0 * scale) / rows);
    out.g[1] = RoundToInt(ToFloat(d1 * scale) / rows);
    return out;
}

BumpTexturedEnd EndOf(const Side& s)
{
    return {FloorFix24_8(s.Get<kX>()), s.Get<kTu>(), s.Get<kTv>(), s.Get<kEu>(), s.Get<kEv>(), s.Get<kDepth>(), s.Get<kTu2>(), s.Get<kTv2>()};
}

enum : int { kRunDepth, kRunTu, kRunTv, kRunEu, kRunEv, kRunTu2, kRunTv2, kRunValues };
struct Run {
    int32_t x1, x2;
    int32_t start[kRunValues], step[kRunValues];
};

[[gnu::always_inline]] inline bool PrepareRun(const BumpTexturedSpan& s, int width, Run& run)
{
    if (s.y < s.ystart || s.y >= s.yend)
        return false;
    BumpTexturedEnd a = s.first, b = s.second;
    if (a.x == b.x)
        return false;
    if (a.x > b.x)
        std::swap(a, b);
    if (a.x >= width || b.x <= 0)
        return false;
    const int32_t n = b.x - a.x;
    // Two groups of four; the last lane is padding.
    const int32_t from[kRunValues + 1] = {a.depth, a.tu, a.tv, a.eu, a.ev, a.tu2, a.tv2, 0};
    const int32_t to[kRunValues + 1] = {b.depth, b.tu, b.tv, b.eu, b.ev, b.tu2, b.tv2, 0};
    int32_t steps[kRunValues + 1];
    StoreI(steps, RoundedRunSteps(LoadI(from), LoadI(to), n));      // the depth too
    StoreI(steps + 4, RoundedRunSteps(LoadI(from + 4), LoadI(to + 4), n));
    for (int i = 0; i < kRunValues; ++i) {
        run.step[i] = steps[i];
        run.start[i] = from[i];
    }
    run.x1 = a.x;
    if (run.x1 < 0) {
        for (int i = 0; i < kRunValues; ++i)
            run.start[i] = WrapAdd(run.start[i], WrapMul(run.step[i], -run.x1));
        run.x1 = 0;
    }
    run.x2 = b.x > width ? width : b.x;
    return true;
}

// Where the shifted lookup leaves the EnvMap the pixel is black and the
// Texture is not read.
uint32_t BumpTexturedPixel(const BumpTexturedTables& m, const int32_t value[kRunValues])
{
    bool onMap;
    const uint32_t env =
        BumpedEnvTexel(m.bumpMap, m.envMap, value[kRunTu], value[kRunTv], value[kRunEu], value[kRunEv], onMap);
    if (!onMap)
        return kOffMapPixel;
    return ModulatePixel(env, m.texture[TexelIndex(value[kRunTu2], value[kRunTv2])]);
}

} // namespace

void SpanBumpTexturedScalar(const BumpTexturedSpan& s, const BumpTexturedTables& m, const RasterTarget& t)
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
            pixels[x] = BumpTexturedPixel(m, value);
            depth[x] = value[kRunDepth];
        }
        for (int i = 0; i < kRunValues; ++i)
            value[i] = WrapAdd(value[i], run.step[i]);
    }
}

namespace {

[[gnu::always_inline]] inline void SpanBumpTexturedRow(const BumpTexturedSpan& s, const BumpTexturedTables& m, const RasterTarget& t)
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
            // Reading the Texture for an off-map lane is harmless (the index
            // wraps); its product is masked back to black.
            const I32x4 tex = GatherTexels(m.texture, TexelIndex(lanes[kRunTu2], lanes[kRunTv2]));
            StoreGroup(pass, depth + x, lanes[kRunDepth], stored, pixels + x, ModulatePixels(env, tex) & onMap);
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
            pixels[x] = BumpTexturedPixel(m, value);
            depth[x] = value[kRunDepth];
        }
    }
}

} // namespace

void SpanBumpTextured(const BumpTexturedSpan& s, const BumpTexturedTables& m, const RasterTarget& t) { SpanBumpTexturedRow(s, m, t); }

void FillBumpTextured(const BumpTexturedCorner& c0, const BumpTexturedCorner& c1, const BumpTexturedCorner& c2,
                      int ystart, int yend, const BumpTexturedTables& m, const RasterTarget& t)
{
    BumpTexturedCorner v0 = c0, v1 = c1, v2 = c2;
    OrderCornersByRow(v0, v1, v2);
    if (OutsideBand(v0.p.y, v2.p.y, ystart, yend))
        return;
    WalkSides<kQuantities>(v0.p.y, v1.p.y, v2.p.y, SideStart(v0), SideStart(v1), SideStep(v0, v2), SideStep(v0, v1),
                           SideStep(v1, v2), ystart, yend, [&](int y, const Side& longSide, const Side& shortSide) {
                               const BumpTexturedSpan span{y, EndOf(longSide), EndOf(shortSide), ystart, yend};
                               PrefetchRow(t, y + kPrefetchRowsAhead, span.first.x, span.second.x);
                               SpanBumpTexturedRow(span, m, t);
                           });
}

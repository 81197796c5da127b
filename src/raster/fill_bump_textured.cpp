// FillBumpTextured and SpanBumpTextured.
#include "raster/fill_bump_textured.h"

#include "raster/bump_lookup.h"
#include "raster/depth_run.h"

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

// Per pixel: the depth and the six coordinates, all stepped by the rounded
// difference over the run.
enum : int { kRunDepth, kRunTu, kRunTv, kRunEu, kRunEv, kRunTu2, kRunTv2, kRunValues };
using Run = DepthRun<kRunValues>;

[[gnu::always_inline]] inline bool PrepareRun(const BumpTexturedSpan& s, int width, Run& run)
{
    return PrepareDepthRun(
        s, width, run,
        [](const BumpTexturedEnd& e) __attribute__((always_inline)) {
            // Two groups of four; the last lane is padding.
            return RunValues<kRunValues>{{e.depth, e.tu, e.tv, e.eu, e.ev, e.tu2, e.tv2}};
        },
        [](const int32_t* from, const int32_t* to, int32_t n, int32_t* step) __attribute__((always_inline)) {
            static_assert(RunValues<kRunValues>::kPadded == 8);
            StoreI(step, RoundedRunSteps(LoadI(from), LoadI(to), n));      // the depth too
            StoreI(step + 4, RoundedRunSteps(LoadI(from + 4), LoadI(to + 4), n));
        });
}

// Where the shifted lookup leaves the EnvMap the pixel is black and the
// Texture is not read. The depth is stored either way.
uint32_t BumpTexturedPixel(const BumpTexturedTables& m, const int32_t* value)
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
    if (PrepareRun(s, t.width, run))
        DrawDepthRunScalar(run, s.y, t,
                           [&](const int32_t* value) __attribute__((always_inline)) { return BumpTexturedPixel(m, value); });
}

namespace {

[[gnu::always_inline]] inline void SpanBumpTexturedRow(const BumpTexturedSpan& s, const BumpTexturedTables& m, const RasterTarget& t)
{
    Run run;
    if (!PrepareRun(s, t.width, run))
        return;
    DrawDepthRun(
        run, s.y, t, [&](const int32_t* value) __attribute__((always_inline)) { return BumpTexturedPixel(m, value); },
        [&](const I32x4* lanes) __attribute__((always_inline)) {
            I32x4 onMap;
            const I32x4 env = m.slopes ? BumpedEnvTexelsFromSlopes(m.slopes, m.envMap, lanes[kRunTu], lanes[kRunTv],
                                                                   lanes[kRunEu], lanes[kRunEv], onMap)
                                       : BumpedEnvTexels(m.bumpMap, m.envMap, lanes[kRunTu], lanes[kRunTv],
                                                         lanes[kRunEu], lanes[kRunEv], onMap);
            // Reading the Texture for an off-map lane is harmless (the index
            // wraps); its product is masked back to black.
            const I32x4 tex = GatherTexels(m.texture, TexelIndex(lanes[kRunTu2], lanes[kRunTv2]));
            return ModulatePixels(env, tex) & onMap;
        });
}

} // namespace

void SpanBumpTextured(const BumpTexturedSpan& s, const BumpTexturedTables& m, const RasterTarget& t) { SpanBumpTexturedRow(s, m, t); }

void FillBumpTextured(const BumpTexturedCorner& c0, const BumpTexturedCorner& c1, const BumpTexturedCorner& c2,
                      int ystart, int yend, const BumpTexturedTables& m, const RasterTarget& t)
{
    FillTriangleRows<SideStart, SideStep, EndOf>(
        c0, c1, c2, ystart, yend, t, [&](int y, const BumpTexturedEnd& a, const BumpTexturedEnd& b) __attribute__((always_inline)) {
            SpanBumpTexturedRow(BumpTexturedSpan{y, a, b, ystart, yend}, m, t);
        });
}

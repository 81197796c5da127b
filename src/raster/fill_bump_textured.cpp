// FillBumpTextured and SpanBumpTextured.
#include "raster/fill_bump_textured.h"

#include "raster/bump_lookup.h"
#include "raster/lane_run.h"

namespace {

enum : int { kX, kDepth, kTu, kTv, kEu, kEv, kTu2, kTv2, kQuantities };
using Side = SideValues<kQuantities>;

using Corner = CornerLanes<kQuantities>;

[[gnu::always_inline]] inline Corner LanesOf(const BumpTexturedCorner& c)
{
    return {c.p, Side{{c.p.x, c.depth, c.tu, c.tv, c.eu, c.ev, c.tu2, c.tv2}}};
}

[[gnu::always_inline]] inline Side SideStart(const Corner& c) { return SideStart24_8(c); }

// ExactShortStep of the eight quantities, four lanes at a time: per lane the
// same wrapping product, conversion, division and rounding.
[[gnu::always_inline]] inline Side SideStep(const Corner& top, const Corner& bottom)
{
    const int32_t dy = bottom.p.y - top.p.y;
    Side out;
    if (dy <= 0) {
        out.g[0] = out.g[1] = ZeroI();
        return out;
    }
    const I32x4 scale = Splat(int32_t(kShortScale));
    const F32x4 rows = Splat(float(dy));
    const Side d = LaneDeltas(top, bottom);
    out.g[0] = RoundToInt(ToFloat(d.g[0] * scale) / rows);
    out.g[1] = RoundToInt(ToFloat(d.g[1] * scale) / rows);
    return out;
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

// The row in the side lanes {x, depth, tu, tv} {eu, ev, tu2, tv2}, every
// step rounded. A face whose corners give the Texture the BumpMap's
// coordinates (as the model does) walks equal lanes for both: the row then
// reads both tables at one index.
template <bool kOneTexCoord>
[[gnu::always_inline]] inline void BumpTexturedLaneRow(int32_t y, int32_t xa, int32_t xb, const Side& a,
                                                       const Side& b, const BumpTexturedTables& m,
                                                       const RasterTarget& t)
{
    LaneRun<kQuantities> run;
    if (!PrepareLaneRun(xa, xb, a, b, t.width, run, [](int, I32x4 from, I32x4 to, int32_t n) __attribute__((always_inline)) {
            return RoundedLaneSteps(to - from, n);
        }))
        return;
    if constexpr (kOneTexCoord) {
        // depth, tu, tv, eu, ev
        I32x4 lanes[5] = {PixelLanes<0, 1>(run), PixelLanes<0, 2>(run), PixelLanes<0, 3>(run), PixelLanes<1, 0>(run),
                          PixelLanes<1, 1>(run)};
        const I32x4 strides[5] = {PixelStride<0, 1>(run), PixelStride<0, 2>(run), PixelStride<0, 3>(run),
                                  PixelStride<1, 0>(run), PixelStride<1, 1>(run)};
        DrawLaneRun(run.x1, run.x2, y, t, lanes, strides, [&](const I32x4* l) __attribute__((always_inline)) {
            I32x4 onMap;
            const I32x4 index = TexelIndex(l[1], l[2]);
            const I32x4 env = m.slopes ? BumpedEnvTexelsAtIndex(m.slopes, m.envMap, index, l[3], l[4], onMap)
                                       : BumpedEnvTexels(m.bumpMap, m.envMap, l[1], l[2], l[3], l[4], onMap);
            return ModulatePixels(env, GatherTexels(m.texture, index)) & onMap;
        });
    } else {
        // depth, tu, tv, eu, ev, tu2, tv2
        I32x4 lanes[7] = {PixelLanes<0, 1>(run), PixelLanes<0, 2>(run), PixelLanes<0, 3>(run),
                          PixelLanes<1, 0>(run), PixelLanes<1, 1>(run), PixelLanes<1, 2>(run),
                          PixelLanes<1, 3>(run)};
        const I32x4 strides[7] = {PixelStride<0, 1>(run), PixelStride<0, 2>(run), PixelStride<0, 3>(run),
                                  PixelStride<1, 0>(run), PixelStride<1, 1>(run), PixelStride<1, 2>(run),
                                  PixelStride<1, 3>(run)};
        DrawLaneRun(run.x1, run.x2, y, t, lanes, strides, [&](const I32x4* l) __attribute__((always_inline)) {
            I32x4 onMap;
            const I32x4 env = m.slopes ? BumpedEnvTexelsFromSlopes(m.slopes, m.envMap, l[1], l[2], l[3], l[4], onMap)
                                       : BumpedEnvTexels(m.bumpMap, m.envMap, l[1], l[2], l[3], l[4], onMap);
            // Reading the Texture for an off-map lane is harmless (the index
            // wraps); its product is masked back to black.
            const I32x4 tex = GatherTexels(m.texture, TexelIndex(l[5], l[6]));
            return ModulatePixels(env, tex) & onMap;
        });
    }
}

[[gnu::always_inline]] inline Side LaneSideOf(const BumpTexturedEnd& e)
{
    Side s;
    s.g[0] = MakeI32x4(0, e.depth, e.tu, e.tv);
    s.g[1] = MakeI32x4(e.eu, e.ev, e.tu2, e.tv2);
    return s;
}

} // namespace

void SpanBumpTextured(const BumpTexturedSpan& s, const BumpTexturedTables& m, const RasterTarget& t)
{
    if (s.y >= s.ystart && s.y < s.yend)
        BumpTexturedLaneRow<false>(s.y, s.first.x, s.second.x, LaneSideOf(s.first), LaneSideOf(s.second), m, t);
}

void FillBumpTextured(const BumpTexturedCorner& c0, const BumpTexturedCorner& c1, const BumpTexturedCorner& c2,
                      int ystart, int yend, const BumpTexturedTables& m, const RasterTarget& t)
{
    const auto same = [](const BumpTexturedCorner& c) { return c.tu2 == c.tu && c.tv2 == c.tv; };
    if (same(c0) && same(c1) && same(c2))
        FillTriangleLanes<SideStart, SideStep>(
            LanesOf(c0), LanesOf(c1), LanesOf(c2), ystart, yend, t,
            [&](int y, int32_t xa, int32_t xb, const Side& a, const Side& b) __attribute__((always_inline)) {
                BumpTexturedLaneRow<true>(y, xa, xb, a, b, m, t);
            });
    else
        FillTriangleLanes<SideStart, SideStep>(
            LanesOf(c0), LanesOf(c1), LanesOf(c2), ystart, yend, t,
            [&](int y, int32_t xa, int32_t xb, const Side& a, const Side& b) __attribute__((always_inline)) {
                BumpTexturedLaneRow<false>(y, xa, xb, a, b, m, t);
            });
}

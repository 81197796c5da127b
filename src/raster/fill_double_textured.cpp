// FillDoubleTextured and SpanDoubleTextured.
#include "raster/fill_double_textured.h"

#include "raster/depth_run.h"

namespace {

// Side quantities: x and depth stepped by (delta x 256) / dy, the four
// coordinates by the rounded delta x 255 / dy.
enum : int { kX, kDepth, kU, kV, kEu, kEv, kQuantities };
using Side = SideValues<kQuantities>;

[[gnu::always_inline]] inline Side SideStart(const DoubleTexturedCorner& c)
{
    return {{ToFix24_8(c.p.x), ToFix24_8(c.depth), ToFix24_8(c.u), ToFix24_8(c.v), ToFix24_8(c.eu),
             ToFix24_8(c.ev)}};
}

[[gnu::always_inline]] inline Side SideStep(const DoubleTexturedCorner& top, const DoubleTexturedCorner& bottom)
{
    const int32_t dy = bottom.p.y - top.p.y;
    const float f = ApproxSideFactor(dy);
    return {{SideStep24_8(bottom.p.x - top.p.x, dy), SideStep24_8(bottom.depth - top.depth, dy),
             ApproxShortStep(bottom.u - top.u, f), ApproxShortStep(bottom.v - top.v, f),
             ApproxShortStep(bottom.eu - top.eu, f), ApproxShortStep(bottom.ev - top.ev, f)}};
}

DoubleTexturedEnd EndOf(const Side& s)
{
    return {FloorFix24_8(s.Get<kX>()), s.Get<kU>(), s.Get<kV>(), s.Get<kEu>(), s.Get<kEv>(), s.Get<kDepth>()};
}

// Per pixel: the depth stepped by the truncated difference over the run, the
// four coordinates by the rounded one.
enum : int { kRunDepth, kRunU, kRunV, kRunEu, kRunEv, kRunValues };
using Run = DepthRun<kRunValues>;

[[gnu::always_inline]] inline bool PrepareRun(const DoubleTexturedSpan& s, int width, Run& run)
{
    return PrepareDepthRun(
        s, width, run,
        [](const DoubleTexturedEnd& e) __attribute__((always_inline)) {
            return RunValues<kRunValues>{{e.depth, e.u, e.v, e.eu, e.ev}};
        },
        [](const int32_t* from, const int32_t* to, int32_t n, int32_t* step) __attribute__((always_inline)) {
            step[kRunDepth] = TruncatedRunStep(from[kRunDepth], to[kRunDepth], n);
            static_assert(kRunEv - kRunU == 3);
            StoreI(step + kRunU, RoundedRunSteps(LoadI(from + kRunU), LoadI(to + kRunU), n));
        });
}

uint32_t TintedTexel(const uint32_t* envMap, const uint32_t* texture, const int32_t* value)
{
    const uint32_t tex = texture[TexelIndex(value[kRunU], value[kRunV])];
    const uint32_t env = envMap[TexelIndex(value[kRunEu], value[kRunEv])];
    return ModulatePixel(tex, env) | kOpaqueByte3;
}

} // namespace

void SpanDoubleTexturedScalar(const DoubleTexturedSpan& s, const uint32_t* envMap, const uint32_t* texture,
                              const RasterTarget& t)
{
    Run run;
    if (PrepareRun(s, t.width, run))
        DrawDepthRunScalar(run, s.y, t, [&](const int32_t* value) __attribute__((always_inline)) {
            return TintedTexel(envMap, texture, value);
        });
}

namespace {

[[gnu::always_inline]] inline void SpanDoubleTexturedRow(const DoubleTexturedSpan& s, const uint32_t* envMap, const uint32_t* texture,
                        const RasterTarget& t)
{
    Run run;
    if (!PrepareRun(s, t.width, run))
        return;
    const I32x4 opaque = Splat(int32_t(kOpaqueByte3));
    DrawDepthRun(
        run, s.y, t,
        [&](const int32_t* value) __attribute__((always_inline)) { return TintedTexel(envMap, texture, value); },
        [&](const I32x4* lanes) __attribute__((always_inline)) {
            const I32x4 tex = GatherTexels(texture, TexelIndex(lanes[kRunU], lanes[kRunV]));
            const I32x4 env = GatherTexels(envMap, TexelIndex(lanes[kRunEu], lanes[kRunEv]));
            return ModulatePixels(tex, env) | opaque;
        });
}

} // namespace

void SpanDoubleTextured(const DoubleTexturedSpan& s, const uint32_t* envMap, const uint32_t* texture,
                        const RasterTarget& t) { SpanDoubleTexturedRow(s, envMap, texture, t); }

void FillDoubleTextured(const DoubleTexturedCorner& c0, const DoubleTexturedCorner& c1,
                        const DoubleTexturedCorner& c2, int ystart, int yend, const uint32_t* envMap,
                        const uint32_t* texture, const RasterTarget& t)
{
    FillTriangleRows<SideStart, SideStep, EndOf>(
        c0, c1, c2, ystart, yend, t, [&](int y, const DoubleTexturedEnd& a, const DoubleTexturedEnd& b) __attribute__((always_inline)) {
            SpanDoubleTexturedRow(DoubleTexturedSpan{y, a, b, ystart, yend}, envMap, texture, t);
        });
}

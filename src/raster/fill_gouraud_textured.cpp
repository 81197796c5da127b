// FillGouraudTextured and SpanGouraudTextured.
#include "raster/fill_gouraud_textured.h"

#include "raster/depth_run.h"

namespace {

// Side quantities: x, u, v, blue, green, red in 24.8, depth in 25.7.
enum : int { kX, kU, kV, kBlue, kGreen, kRed, kDepth, kQuantities };
using Side = SideValues<kQuantities>;

// (delta x 128) / dy truncated; 0 on a side with dy = 0.
constexpr Fix25_7 SideStep25_7(int32_t delta, int32_t dy) { return dy > 0 ? DivPositive(ToFix25_7(delta), dy) : 0; }

[[gnu::always_inline]] inline Side SideStart(const GouraudTexturedCorner& c)
{
    return {{ToFix24_8(c.p.x), ToFix24_8(c.u), ToFix24_8(c.v), ToFix24_8(c.blue), ToFix24_8(c.green),
             ToFix24_8(c.red), ToFix25_7(c.depth)}};
}

[[gnu::always_inline]] inline Side SideStep(const GouraudTexturedCorner& top, const GouraudTexturedCorner& bottom)
{
    const int32_t dy = bottom.p.y - top.p.y;
    return {{SideStep24_8(bottom.p.x - top.p.x, dy), SideStep24_8(bottom.u - top.u, dy),
             SideStep24_8(bottom.v - top.v, dy), SideStep24_8(bottom.blue - top.blue, dy),
             SideStep24_8(bottom.green - top.green, dy), SideStep24_8(bottom.red - top.red, dy),
             SideStep25_7(bottom.depth - top.depth, dy)}};
}

GouraudTexturedEnd EndOf(const Side& s)
{
    return {FloorFix24_8(s.Get<kX>()), s.Get<kDepth>(), s.Get<kRed>(), s.Get<kGreen>(), s.Get<kBlue>(), s.Get<kU>(), s.Get<kV>()};
}

// Per pixel: depth, blue, green, red, u, v, each stepped by the truncated
// difference over the run.
enum : int { kRunDepth, kRunBlue, kRunGreen, kRunRed, kRunU, kRunV, kRunValues };
using Run = DepthRun<kRunValues>;

[[gnu::always_inline]] inline bool PrepareRun(const GouraudTexturedSpan& s, int width, Run& run)
{
    return PrepareDepthRun(
        s, width, run,
        [](const GouraudTexturedEnd& e) __attribute__((always_inline)) {
            return RunValues<kRunValues>{{e.depth, e.blue, e.green, e.red, e.u, e.v}};
        },
        TruncatedRunSteps<kRunValues>());
}

// Texel channel times the clamped Gouraud level, >> 8; byte 3 becomes 0.
uint32_t ShadedTexel(const uint32_t* texture, const int32_t* value)
{
    const uint32_t texel = texture[TexelIndex(value[kRunU], value[kRunV])];
    return ModulatePixel(texel, PackBgr(ClampChannel(value[kRunBlue]), ClampChannel(value[kRunGreen]),
                                        ClampChannel(value[kRunRed])));
}

} // namespace

void SpanGouraudTexturedScalar(const GouraudTexturedSpan& s, const uint32_t* texture, const RasterTarget& t)
{
    Run run;
    if (PrepareRun(s, t.width, run))
        DrawDepthRunScalar(run, s.y, t,
                           [&](const int32_t* value) __attribute__((always_inline)) { return ShadedTexel(texture, value); });
}

namespace {

[[gnu::always_inline]] inline void SpanGouraudTexturedRow(const GouraudTexturedSpan& s, const uint32_t* texture, const RasterTarget& t)
{
    Run run;
    if (!PrepareRun(s, t.width, run))
        return;
    DrawDepthRun(
        run, s.y, t, [&](const int32_t* value) __attribute__((always_inline)) { return ShadedTexel(texture, value); },
        [&](const I32x4* lanes) __attribute__((always_inline)) {
            const I32x4 texels = GatherTexels(texture, TexelIndex(lanes[kRunU], lanes[kRunV]));
            const I32x4 shade = PixelsFromChannels(lanes[kRunBlue], lanes[kRunGreen], lanes[kRunRed]);
            return ModulatePixels(texels, shade);
        });
}

} // namespace

void SpanGouraudTextured(const GouraudTexturedSpan& s, const uint32_t* texture, const RasterTarget& t) { SpanGouraudTexturedRow(s, texture, t); }

void FillGouraudTextured(const GouraudTexturedCorner& c0, const GouraudTexturedCorner& c1,
                         const GouraudTexturedCorner& c2, int ystart, int yend, const uint32_t* texture,
                         const RasterTarget& t)
{
    FillTriangleRows<SideStart, SideStep, EndOf>(
        c0, c1, c2, ystart, yend, t, [&](int y, const GouraudTexturedEnd& a, const GouraudTexturedEnd& b) __attribute__((always_inline)) {
            SpanGouraudTexturedRow(GouraudTexturedSpan{y, a, b, ystart, yend}, texture, t);
        });
}

// FillGouraudTextured and SpanGouraudTextured.
#include "raster/fill_gouraud_textured.h"

#include "raster/lane_run.h"

namespace {

// Per pixel: depth, blue, green, red, u, v, each stepped by the truncated
// difference over the run.
enum : int { kRunDepth, kRunBlue, kRunGreen, kRunRed, kRunU, kRunV, kRunValues };
using Run = DepthRun<kRunValues>;

[[gnu::always_inline]] inline bool PrepareRun(const GouraudTexturedSpan& s, int width, Run& run)
{
    // The values are listed in the order of the kRun constants, because ShadedTexel picks them out
    // of the run by those indices.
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
    // The shift by 8 divides by 256 and not 255, so even the full level darkens slightly: a texel
    // channel of 200 at level 255 gives 200 x 255 >> 8 = 199.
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

// The row in lane form: side lanes {x, u, v, blue} {green, red, depth, 0},
// every step truncated.
using LaneSide = SideValues<8>;

// Expects the order set up in GouraudTexturedLaneRow: l[1] to l[3] are blue, green and red, l[4]
// and l[5] are u and v. l[0] is the depth, which plays no part in the colour.
[[gnu::always_inline]] inline I32x4 ShadedTexels(const uint32_t* texture, const I32x4* l)
{
    const I32x4 texels = GatherTexels(texture, TexelIndex(l[4], l[5]));
    const I32x4 shade = PixelsFromChannels(l[1], l[2], l[3]);
    return ModulatePixels(texels, shade);
}

// Does not compare y with the band itself: SpanGouraudTextured tests it beforehand, and
// FillGouraudTextured gives the band to the triangle walk.
[[gnu::always_inline]] inline void GouraudTexturedLaneRow(int32_t y, int32_t xa, int32_t xb, const LaneSide& a,
                                                          const LaneSide& b, const uint32_t* texture,
                                                          const RasterTarget& t)
{
    LaneRun<8> run;
    if (!PrepareLaneRun(xa, xb, a, b, t.width, run, [](int, I32x4 from, I32x4 to, int32_t n) __attribute__((always_inline)) {
            // Truncates toward zero, which an arithmetic shift would not do: a difference of -7
            // over 2 pixels steps by -3, not -4. Both groups divide alike, so the group index is
            // ignored.
            return DivPositiveLanes(to - from, n);
        }))
        return;
    // depth, blue, green, red, u, v
    I32x4 lanes[6] = {PixelLanes<1, 2>(run), PixelLanes<0, 3>(run), PixelLanes<1, 0>(run),
                      PixelLanes<1, 1>(run), PixelLanes<0, 1>(run), PixelLanes<0, 2>(run)};
    // The template arguments are the group and the lane in LaneSide, so <1, 2> is the depth and
    // <0, 3> is blue. The order must match that of lanes above, and a change of the LaneSide
    // layout has to be repeated in both lists.
    const I32x4 strides[6] = {PixelStride<1, 2>(run), PixelStride<0, 3>(run), PixelStride<1, 0>(run),
                              PixelStride<1, 1>(run), PixelStride<0, 1>(run), PixelStride<0, 2>(run)};
    DrawLaneRun(run.x1, run.x2, y, t, lanes, strides,
                [&](const I32x4* l) __attribute__((always_inline)) { return ShadedTexels(texture, l); });
}

// The row end's values are packed unscaled, unlike a corner's. Lane 0 stays 0 because x travels
// separately as an integer.
[[gnu::always_inline]] inline LaneSide LaneSideOf(const GouraudTexturedEnd& e)
{
    LaneSide s;
    s.g[0] = MakeI32x4(0, e.u, e.v, e.blue);
    s.g[1] = MakeI32x4(e.green, e.red, e.depth, 0);
    return s;
}

using Corner = CornerLanes<8>;

// Keeps the corner's plain integers; scaling is left to LaneSideStart and LaneSideStep, so that
// differences are taken before any shift.
[[gnu::always_inline]] inline Corner LanesOf(const GouraudTexturedCorner& c)
{
    Corner l{c.p, {}};
    l.raw.g[0] = MakeI32x4(c.p.x, c.u, c.v, c.blue);
    l.raw.g[1] = MakeI32x4(c.green, c.red, c.depth, 0);
    return l;
}

// x, u, v and the channels in 24.8, the depth (lane 2 of the second group)
// in 25.7.
[[gnu::always_inline]] inline I32x4 ScaleSecondGroup(I32x4 g)
{
    // Bit 2 of the blend mask takes lane 2 from the second operand: a depth of 100 becomes 12800,
    // while a green level of 100 becomes 25600.
    return BlendLanes<0b0100>(ShiftLeft<kFix24_8Shift>(g), ShiftLeft<kFix25_7Shift>(g));
}

// Uses the same scales as LaneSideStep; if the two differed, a side would start in one unit and
// advance in another.
[[gnu::always_inline]] inline LaneSide LaneSideStart(const Corner& c)
{
    LaneSide s;
    s.g[0] = ShiftLeft<kFix24_8Shift>(c.raw.g[0]);
    s.g[1] = ScaleSecondGroup(c.raw.g[1]);
    return s;
}

// (delta x 256) / dy, the depth's (delta x 128) / dy, truncated; 0 on a side with dy = 0.
[[gnu::always_inline]] inline LaneSide LaneSideStep(const Corner& top, const Corner& bottom)
{
    LaneSide s;
    const int32_t dy = bottom.p.y - top.p.y;
    // A level side has no rows to step through, and leaving here also keeps the divisions below
    // from a zero divisor.
    if (dy <= 0) {
        s.g[0] = s.g[1] = ZeroI();
        return s;
    }
    const LaneSide d = LaneDeltas(top, bottom);
    // Shifting before dividing keeps the fraction: a difference of 3 over 2 rows gives 768 / 2 =
    // 384, which is 1.5 in 24.8. Dividing first would leave just 1.
    s.g[0] = DivPositiveLanes(ShiftLeft<kFix24_8Shift>(d.g[0]), dy);
    s.g[1] = DivPositiveLanes(ScaleSecondGroup(d.g[1]), dy);
    return s;
}

} // namespace

void SpanGouraudTextured(const GouraudTexturedSpan& s, const uint32_t* texture, const RasterTarget& t)
{
    // The band is half open: with ystart = 2 and yend = 4, rows 2 and 3 are drawn.
    if (s.y >= s.ystart && s.y < s.yend)
        GouraudTexturedLaneRow(s.y, s.first.x, s.second.x, LaneSideOf(s.first), LaneSideOf(s.second), texture, t);
}

void FillGouraudTextured(const GouraudTexturedCorner& c0, const GouraudTexturedCorner& c1,
                         const GouraudTexturedCorner& c2, int ystart, int yend, const uint32_t* texture,
                         const RasterTarget& t)
{
    FillTriangleLanes<LaneSideStart, LaneSideStep>(
        LanesOf(c0), LanesOf(c1), LanesOf(c2), ystart, yend, t,
        [&](int y, int32_t xa, int32_t xb, const LaneSide& a, const LaneSide& b) __attribute__((always_inline)) {
            // xa and xb arrive as whole pixel columns, so the x lane inside a and b is not used
            // for placing the row.
            GouraudTexturedLaneRow(y, xa, xb, a, b, texture, t);
        });
}

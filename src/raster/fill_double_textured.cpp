// FillDoubleTextured and SpanDoubleTextured.
#include "raster/fill_double_textured.h"

#include "raster/paired_coordinates.h"

namespace {

using paired::kRunU, paired::kRunV, paired::kRunEu, paired::kRunEv, paired::PrepareRun;
using Run = paired::Run;

// The colour of one pixel from its stepped values: two independent coordinate pairs, one for each
// map. Neither lookup is shifted, so there is no off-map case as in the bump fillers.
uint32_t TintedTexel(const uint32_t* envMap, const uint32_t* texture, const int32_t* value)
{
    const uint32_t tex = texture[TexelIndex(value[kRunU], value[kRunV])];
    const uint32_t env = envMap[TexelIndex(value[kRunEu], value[kRunEv])];
    // The OR comes after the product, so byte 3 ends up opaque whatever the two texels held there.
    return ModulatePixel(tex, env) | kOpaqueByte3;
}

} // namespace

// The scalar form of the row: DrawDepthRunScalar asks for a colour just where the depth is less
// than the stored one, so hidden pixels read neither map.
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

// Draws one row from its two ends, four lanes at a time, for both the span and the triangle entry
// points. The caller must have checked that y is in the band.
[[gnu::always_inline]] inline void DoubleTexturedLaneRow(int32_t y, int32_t xa, int32_t xb, const paired::Side& a,
                                                         const paired::Side& b, const uint32_t* envMap,
                                                         const uint32_t* texture, const RasterTarget& t)
{
    LaneRun<paired::kQuantities> run;
    // A false return means there is no run to draw, and run must not be read after it.
    if (!paired::PrepareLaneRun(xa, xb, a, b, t.width, run))
        return;
    using namespace paired;
    I32x4 lanes[kLanes], strides[kLanes];
    RunPixelLanes(run, lanes, strides);
    // Built once per row, outside the functor, since it is the same for each group.
    const I32x4 opaque = Splat(int32_t(kOpaqueByte3));
    DrawLaneRun(run.x1, run.x2, y, t, lanes, strides, [&](const I32x4* l) __attribute__((always_inline)) {
        const I32x4 tex = GatherTexels(texture, TexelIndex(l[kLaneU], l[kLaneV]));
        const I32x4 env = GatherTexels(envMap, TexelIndex(l[kLaneEu], l[kLaneEv]));
        // The lane form of TintedTexel, with the same product and the same OR, so the two must be
        // changed together.
        return ModulatePixels(tex, env) | opaque;
    });
}

} // namespace

void SpanDoubleTextured(const DoubleTexturedSpan& s, const uint32_t* envMap, const uint32_t* texture,
                        const RasterTarget& t)
{
    // Tested here because the row function has no band; yend itself is excluded.
    if (s.y >= s.ystart && s.y < s.yend)
        DoubleTexturedLaneRow(s.y, s.first.x, s.second.x, paired::LaneSideOf(s.first), paired::LaneSideOf(s.second),
                              envMap, texture, t);
}

void FillDoubleTextured(const DoubleTexturedCorner& c0, const DoubleTexturedCorner& c1,
                        const DoubleTexturedCorner& c2, int ystart, int yend, const uint32_t* envMap,
                        const uint32_t* texture, const RasterTarget& t)
{
    // The side rules come from paired, shared with FillBump; just the row callback, which carries
    // the two maps, differs.
    FillTriangleLanes<paired::SideStart, paired::SideStep>(
        paired::LanesOf(c0), paired::LanesOf(c1), paired::LanesOf(c2), ystart, yend, t,
        [&](int y, int32_t xa, int32_t xb, const paired::Side& a, const paired::Side& b) __attribute__((always_inline)) {
            DoubleTexturedLaneRow(y, xa, xb, a, b, envMap, texture, t);
        });
}

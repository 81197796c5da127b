// FillDoubleTextured and SpanDoubleTextured.
#include "raster/fill_double_textured.h"

#include "raster/paired_coordinates.h"

namespace {

using paired::kRunU, paired::kRunV, paired::kRunEu, paired::kRunEv, paired::PrepareRun;
using Run = paired::Run;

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
    using Corner = DoubleTexturedCorner;
    using End = DoubleTexturedEnd;
    FillTriangleRows<paired::SideStart<Corner>, paired::SideStep<Corner>, paired::EndOf<End>>(
        c0, c1, c2, ystart, yend, t, [&](int y, const End& a, const End& b) __attribute__((always_inline)) {
            SpanDoubleTexturedRow(DoubleTexturedSpan{y, a, b, ystart, yend}, envMap, texture, t);
        });
}

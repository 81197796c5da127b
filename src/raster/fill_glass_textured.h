// Model 18: glass whose added light is tinted by the bilinear-filtered Texture.
#pragma once

#include "raster/fill_glass.h"
#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"

#include <cstdint>

void FillGlassTextured(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                       const uint32_t* texture, const PerPixelLights& lights, const PerPixelTarget& target);

void SpanGlassTextured(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture, const PerPixelLights& lights,
                       const PerPixelTarget& target);
// The same row pixel by pixel through the scalar rule (the tests' oracle).
void SpanGlassTexturedScalar(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture,
                             const PerPixelLights& lights, const PerPixelTarget& target);

// The pixel after adding a fragment's textured light; byte 3 is kept.
uint32_t GlassTexturedPixel(uint32_t pixel, const float N[4], float z, float u, float v, float D,
                            const uint32_t* texture, const LightVector lights[kLightCount]);

// One group of SpanGlassTexturedLanes, its pixels where `at` says (AtRowGroup).
template <typename F, typename At>
[[gnu::always_inline]] inline void GlassTexturedGroupLanes(const At& at, PixelLanes<F>& p, const uint32_t* texture,
                                                           const LightsLanes<F>& lights, const PerPixelTarget& target)
{
    using I = typename Lanes<F>::I;
    NormalizeApproxLanes(p);
    const I near = NearLanes(p.z, at.template LoadFloats<F>(target.depth), kNearnessTolerance);
    F L[3], S[3];
    TexturedLightLanes(lights, p, near, L);
    BilinearSampleLanes(texture, p.u, p.v, S, at.LanesUsed());
    const I sum = AddBytesSaturate(at.template LoadPixels<F>(target.frameBuffer), TexturedAddLanes(L, S));
    at.StoreWhere(at.template Span<F>(), target.frameBuffer, sum);
}

// A prepared row of SpanGlassTexturedLanes.
template <typename F>
[[gnu::always_inline]] inline void GlassTexturedRowLanes(const PerPixelSpanWalk& w, ClipRect rect, const uint32_t* texture,
                                                         const LightsLanes<F>& lights, const PerPixelTarget& target)
{
    const long row = long(w.y) * target.width;
    PrefetchRowsAhead(target.depth, 1, w, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, w, target.width, rect);
    WalkPixelGroups<F>(w, rect, [&](const PixelGroup& g, PixelLanes<F>& p) __attribute__((always_inline)) {
        GlassTexturedGroupLanes(AtRowGroup{row + g.x, g}, p, texture, lights, target);
    });
}

// SpanGlassTextured over the lanes of F (four or eight pixels a group).
template <typename F>
[[gnu::always_inline]] inline void SpanGlassTexturedLanes(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture,
                                                          const LightsLanes<F>& lights, const PerPixelTarget& target)
{
    PerPixelSpanWalk w;
    if (SetUpPerPixelSpan(span, rect, w))
        GlassTexturedRowLanes(w, rect, texture, lights, target);
}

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

// SpanGlassTextured over the lanes of F (four or eight pixels a group).
template <typename F>
[[gnu::always_inline]] inline void SpanGlassTexturedLanes(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture,
                                                          const LightsLanes<F>& lights, const PerPixelTarget& target)
{
    using I = typename Lanes<F>::I;
    PerPixelSpanWalk w;
    if (!SetUpPerPixelSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    PrefetchRowsAhead(target.depth, 1, w, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, w, target.width, rect);
    WalkPixelGroups<F>(w, rect, [&](const PixelGroup& g, PixelLanes<F>& p) __attribute__((always_inline)) {
        NormalizeApproxLanes(p);
        const I near = NearLanes(p.z, LoadFloatLanes<F>(target.depth + row + g.x, g), kNearnessTolerance);
        F L[3], S[3];
        TexturedLightLanes(lights, p, near, L);
        BilinearSampleLanes(texture, p.u, p.v, S, g.count);
        uint32_t* pixels = target.frameBuffer + row + g.x;
        const I sum = AddBytesSaturate(LoadPixelLanes<F>(pixels, g), TexturedAddLanes(L, S));
        StorePixelsWhere(SpanLanes<F>(g), pixels, sum, g);
    });
}

// Model 17: every face adds its light to the pixels it covers, with a
// highlight only where it is the nearest surface.
#pragma once

#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"

#include <cstdint>

// A face's depth z counts as the nearest surface where the pre-pass depth D
// satisfies z - 1.1 < D <= z + 1.1.
constexpr float kNearnessTolerance = 1.1f;

// Adds the triangle's light inside `rect`; reads the nearest depths in
// target.depth (one float per pixel), writes no depth.
void FillGlass(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
               const PerPixelLights& lights, const PerPixelTarget& target);

void SpanGlass(const PerPixelSpan& span, ClipRect rect, const PerPixelLights& lights, const PerPixelTarget& target);
// The same row pixel by pixel through the scalar rule (the tests' oracle).
void SpanGlassScalar(const PerPixelSpan& span, ClipRect rect, const PerPixelLights& lights, const PerPixelTarget& target);

// The pixel after adding the light of a fragment with normal N at depth z
// over a stored nearest depth D. Byte 3 becomes 0.
uint32_t GlassPixel(uint32_t pixel, const float N[4], float z, float D, const LightVector lights[kLightCount]);

inline bool IsNearest(float z, float D) { return z - kNearnessTolerance < D && D <= z + kNearnessTolerance; }

namespace glass_detail {

// One light's share of the glass light of the lanes' pixels: per channel
// t = d hd + ha (+ d^8 sp where `near`), then best = max(best, min(255, t)).
// Written out channel by channel so that the three sums stay in registers.
template <bool kAnyNear, typename F, typename I>
[[gnu::always_inline]] inline void GlassLight(const LightLanes<F>& l, const PixelLanes<F>& p, I near, F& b, F& g, F& r)
{
    const F d = DotLightLanes(l, p);
    const F top = Lanes<F>::SplatF(255.f);
    F tb = d * l.halfDiffuse[0] + l.halfAmbient[0];
    F tg = d * l.halfDiffuse[1] + l.halfAmbient[1];
    F tr = d * l.halfDiffuse[2] + l.halfAmbient[2];
    if constexpr (kAnyNear) {
        const F d8 = Power8Lanes(d);
        tb = Select(near, tb + d8 * l.specular[0], tb);
        tg = Select(near, tg + d8 * l.specular[1], tg);
        tr = Select(near, tr + d8 * l.specular[2], tr);
    }
    b = Max(b, Min(top, tb));
    g = Max(g, Min(top, tg));
    r = Max(r, Min(top, tr));
}

template <bool kAnyNear, typename F, typename I>
[[gnu::always_inline]] inline I GlassAdd(const LightsLanes<F>& lights, const PixelLanes<F>& p, I near)
{
    static_assert(kLightCount == 3);
    F b = Lanes<F>::ZeroF(), g = Lanes<F>::ZeroF(), r = Lanes<F>::ZeroF();
    GlassLight<kAnyNear>(lights.light[0], p, near, b, g, r);
    GlassLight<kAnyNear>(lights.light[1], p, near, b, g, r);
    GlassLight<kAnyNear>(lights.light[2], p, near, b, g, r);
    return PackColourLanes(RoundToInt(b), RoundToInt(g), RoundToInt(r));
}

} // namespace glass_detail

// One group of SpanGlassLanes, its pixels where `at` says (AtRowGroup).
template <typename F, typename At>
[[gnu::always_inline]] inline void GlassGroupLanes(const At& at, PixelLanes<F>& p, const LightsLanes<F>& lights,
                                                   const PerPixelTarget& target)
{
    using I = typename Lanes<F>::I;
    NormalizeApproxLanes(p);
    p.nz = Abs(p.nz);
    const I near = NearLanes(p.z, at.template LoadFloats<F>(target.depth), kNearnessTolerance);
    const I add = AnyLane(near) ? glass_detail::GlassAdd<true>(lights, p, near) : glass_detail::GlassAdd<false>(lights, p, near);
    const I sum = AddBytesSaturate(at.template LoadPixels<F>(target.frameBuffer), add) &
                  Lanes<F>::SplatI(int32_t(kColourBytesMask));
    at.StoreWhere(at.template Span<F>(), target.frameBuffer, sum);
}

// A prepared row of SpanGlassLanes.
template <typename F>
[[gnu::always_inline]] inline void GlassRowLanes(const PerPixelSpanWalk& w, ClipRect rect, const LightsLanes<F>& lights,
                                                 const PerPixelTarget& target)
{
    const long row = long(w.y) * target.width;
    PrefetchRowsAhead(target.depth, 1, w, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, w, target.width, rect);
    WalkPixelGroups<F>(w, rect, [&](const PixelGroup& g, PixelLanes<F>& p) __attribute__((always_inline)) {
        GlassGroupLanes(AtRowGroup{row + g.x, g}, p, lights, target);
    });
}

// SpanGlass over the lanes of F (four or eight pixels a group).
template <typename F>
[[gnu::always_inline]] inline void SpanGlassLanes(const PerPixelSpan& span, ClipRect rect, const LightsLanes<F>& lights,
                                                  const PerPixelTarget& target)
{
    PerPixelSpanWalk w;
    if (SetUpPerPixelSpan(span, rect, w))
        GlassRowLanes(w, rect, lights, target);
}

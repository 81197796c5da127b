// Model 16: per-pixel Phong light times the bilinear-filtered Texture.
#pragma once

#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"

#include <cstdint>

// Draws the triangle inside `rect` with the float depth test. The corners'
// u and v are their TexCoords read as unsigned 16-bit values.
void FillPhongTextured(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                       const uint32_t* texture, const PerPixelLights& lights, const PerPixelTarget& target);

void SpanPhongTextured(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture, const PerPixelLights& lights,
                       const PerPixelTarget& target);
// The same row pixel by pixel through the scalar rule (the tests' oracle).
void SpanPhongTexturedScalar(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture,
                             const PerPixelLights& lights, const PerPixelTarget& target);

// The colour of a pixel with interpolated normal N and texel coordinates (u, v).
uint32_t PhongTexturedColour(const float N[4], float u, float v, const uint32_t* texture,
                             const LightVector lights[kLightCount]);

// PhongTexturedColour of the lanes' pixels, whose normals are already unit length.
template <typename F>
[[gnu::always_inline]] inline auto PhongTexturedColourLanes(const PixelLanes<F>& p, const uint32_t* texture,
                                                            const LightsLanes<F>& lights)
{
    using L = Lanes<F>;
    F best[3] = {L::ZeroF(), L::ZeroF(), L::ZeroF()};
    for (int k = 0; k < kLightCount; ++k) {
        const LightLanes<F>& l = lights.light[k];
        const F d = Max(L::ZeroF(), DotLightLanes(l, p));
        const F d8 = Power8Lanes(d), d16 = d8 * d8;
        for (int c = 0; c < 3; ++c)
            best[c] = Max(best[c], d * l.halfDiffuse[c] + d16 * l.specular[c]);
    }
    F S[3];
    BilinearSampleLanes(texture, p.u, p.v, S);
    typename L::I ch[3];
    for (int c = 0; c < 3; ++c)
        ch[c] = ShiftRightArith<8>(RoundToInt(Min(L::SplatF(255.f), best[c]) * S[c]));
    return PackColourLanes(ch[0], ch[1], ch[2]);
}
[[gnu::always_inline]] inline I32x4 PhongTexturedColour4(const Pixels4& p, const uint32_t* texture,
                                                         const PerPixelLights& lights)
{
    return PhongTexturedColourLanes(p, texture, lights);
}

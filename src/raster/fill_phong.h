// Model 15: per-pixel Phong lighting of one surface colour.
#pragma once

#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"

#include <cstdint>

// Draws the triangle inside `rect` with the float depth test (strictly
// nearer wins, the depth is stored with the pixel).
void FillPhong(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
               uint32_t surfaceColour, const PerPixelLights& lights, const PerPixelTarget& target);

// One row, four pixels at a time.
void SpanPhong(const PerPixelSpan& span, ClipRect rect, uint32_t surfaceColour, const PerPixelLights& lights,
               const PerPixelTarget& target);
// The same row pixel by pixel through the scalar rule (the tests' oracle).
void SpanPhongScalar(const PerPixelSpan& span, ClipRect rect, uint32_t surfaceColour, const PerPixelLights& lights,
                     const PerPixelTarget& target);

// The lit colour of a pixel with interpolated normal N (x, y, z, 0).
uint32_t PhongColour(const float N[4], uint32_t surfaceColour, const LightVector lights[kLightCount]);

constexpr float kPhongValueMax = 65535.f;

// The surface colour's blue, green and red, each over the lanes of F.
template <typename F = F32x4> inline void PhongSurface4(uint32_t surfaceColour, F surface[3])
{
    for (int c = 0; c < 3; ++c)
        surface[c] = Lanes<F>::SplatF(float((surfaceColour >> (8 * c)) & kChannelMask));
}

// PhongColour of the lanes' pixels, whose normals are already unit length.
template <typename F>
[[gnu::always_inline]] inline auto PhongColourLanes(const PixelLanes<F>& p, const F surface[3], const LightsLanes<F>& lights)
{
    using L = Lanes<F>;
    F best[3] = {L::ZeroF(), L::ZeroF(), L::ZeroF()};
    for (int k = 0; k < kLightCount; ++k) {
        const LightLanes<F>& l = lights.light[k];
        const F d = DotLightLanes(l, p);
        const F d8 = Power8Lanes(d);
        for (int c = 0; c < 3; ++c) {
            const F t = d * l.halfDiffuse[c] + l.halfAmbient[c] + d8 * l.specular[c];
            best[c] = Max(best[c], Min(L::SplatF(kPhongValueMax), t * surface[c]));
        }
    }
    return PackColourLanes(ShiftRightArith<8>(RoundToInt(best[0])), ShiftRightArith<8>(RoundToInt(best[1])),
                           ShiftRightArith<8>(RoundToInt(best[2])));
}
[[gnu::always_inline]] inline I32x4 PhongColour4(const Pixels4& p, const F32x4 surface[3], const PerPixelLights& lights)
{
    return PhongColourLanes(p, surface, lights);
}

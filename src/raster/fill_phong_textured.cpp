// FillPhongTextured and SpanPhongTextured: model 16.
#include "raster/fill_phong_textured.h"

// Lights a pixel by taking, for each colour channel, the strongest single light's diffuse plus
// specular term rather than the sum, then multiplying it by the filtered texel. The fill walks the
// triangle into row spans, and each span is depth tested and coloured through the four-lane twin
// PhongTexturedColour4. The scalar row applies the rule here instead, so a change to one rule has
// to be made in the other.
uint32_t PhongTexturedColour(const float N[4], float u, float v, const uint32_t* texture,
                             const LightVector lights[kLightCount])
{
    float n[4];
    NormalizeApprox(N, n);
    // No ambient term: a face turned away from every light is black.
    float best[3] = {0.f, 0.f, 0.f};
    for (int k = 0; k < kLightCount; ++k) {
        const LightVector& lv = lights[k];
        // The clamp comes before Power16, because an even power of a negative dot product is
        // positive and would put a highlight on a face turned away.
        const float d = MaxF(0.f, Dot4(lv.direction, n));
        const float d16 = Power16(d);
        for (int c = 0; c < 3; ++c)
            best[c] = MaxF(best[c], d * lv.halfDiffuse[c] + d16 * lv.specular[c]);
    }
    float S[3];
    BilinearSample(texture, u, v, S);
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c)
        pixel |= ChannelByte(RoundToInt(MinF(255.f, best[c]) * S[c])) << (8 * c);
    return pixel;
}

void SpanPhongTexturedScalar(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture,
                             const PerPixelLights& lights, const PerPixelTarget& target)
{
    DrawDepthTestedPerPixelSpanScalar(span, rect, target, [&](const float* n, const float* a) {
        return PhongTexturedColour(n, a[1], a[2], texture, lights.vectors);
    });
}

void SpanPhongTextured(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture, const PerPixelLights& lights,
                       const PerPixelTarget& target)
{
    DrawDepthTestedPerPixelSpan(span, rect, target, [&](const Pixels4& p) __attribute__((always_inline)) {
        return PhongTexturedColour4(p, texture, lights);
    });
}

void FillPhongTextured(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                       const uint32_t* texture, const PerPixelLights& lights, const PerPixelTarget& target)
{
    WalkPerPixelTriangle(v0, v1, v2, rect,
                     [&](const PerPixelSpan& s) { SpanPhongTextured(s, rect, texture, lights, target); });
}

// FillGlassTextured and SpanGlassTextured: model 18.
#include "raster/fill_glass_textured.h"

// The light L and the filtered texel S are multiplied channel by channel as floats and rounded
// only once, after the product. As in GlassPixel, the nearness test decides on the highlight and
// not on whether the fragment is drawn.
uint32_t GlassTexturedPixel(uint32_t pixel, const float N[4], float z, float u, float v, float D,
                            const uint32_t* texture, const LightVector lights[kLightCount])
{
    float n[4], L[3], S[3];
    NormalizeApprox(N, n);
    TexturedLight(lights, n, IsNearest(z, D), L);
    BilinearSample(texture, u, v, S);
    uint32_t add[3];
    for (int c = 0; c < 3; ++c)
        add[c] = ChannelByte(RoundToInt(L[c] * S[c]));
    // Hands the pixel's own byte 3 back, where GlassPixel passes 0.
    return AddColourSaturate(pixel, add, pixel >> 24);
}

void SpanGlassTexturedScalar(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture,
                             const PerPixelLights& lights, const PerPixelTarget& target)
{
    PerPixelSpanWalk w;
    if (!SetUpPerPixelSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    WalkPerPixelSpanScalar(w, [&](int x, const float* n, const float* a) {
        uint32_t& pixel = target.frameBuffer[row + x];
        pixel = GlassTexturedPixel(pixel, n, a[0], a[1], a[2], target.depth[row + x], texture, lights.vectors);
    });
}

void SpanGlassTextured(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture, const PerPixelLights& lights,
                       const PerPixelTarget& target)
{
    SpanGlassTexturedLanes(span, rect, texture, lights, target);
}

void FillGlassTextured(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                       const uint32_t* texture, const PerPixelLights& lights, const PerPixelTarget& target)
{
    WalkPerPixelTriangle(v0, v1, v2, rect,
                     [&](const PerPixelSpan& s) { SpanGlassTextured(s, rect, texture, lights, target); });
}

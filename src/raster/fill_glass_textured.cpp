// FillGlassTextured and SpanGlassTextured: model 18.
#include "raster/fill_glass_textured.h"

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
    PerPixelSpanWalk w;
    if (!SetUpPerPixelSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    PrefetchRowsAhead(target.depth, 1, w, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, w, target.width, rect);
    WalkPixelGroups(w, rect, [&](const PixelGroup& g, Pixels4& p) __attribute__((always_inline)) {
        NormalizeApprox4(p);
        const I32x4 near = NearLanes(p.z, LoadDepths(target.depth + row + g.x, g), kNearnessTolerance);
        F32x4 L[3], S[3];
        TexturedLight4(lights, p, near, L);
        BilinearSample4(texture, p.u, p.v, S);
        uint32_t* pixels = target.frameBuffer + row + g.x;
        const I32x4 sum = AddBytesSaturate(LoadPixels(pixels, g), TexturedAdd4(L, S));
        StorePixelsWhere(SpanLanes(g), pixels, sum, g);
    });
}

void FillGlassTextured(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                       const uint32_t* texture, const PerPixelLights& lights, const PerPixelTarget& target)
{
    WalkPerPixelTriangle(v0, v1, v2, rect,
                     [&](const PerPixelSpan& s) { SpanGlassTextured(s, rect, texture, lights, target); });
}

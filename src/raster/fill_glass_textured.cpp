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

void SpanGlassTexturedScalar(const QuadSpan& span, ClipRect rect, const uint32_t* texture,
                             const QuadLights& lights, const QuadTarget& target)
{
    QuadSpanWalk w;
    if (!SetUpQuadSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    WalkQuadSpanScalar(w, [&](int x, const float* n, const float* a) {
        uint32_t& pixel = target.frameBuffer[row + x];
        pixel = GlassTexturedPixel(pixel, n, a[0], a[1], a[2], target.depth[row + x], texture, lights.vectors);
    });
}

void SpanGlassTextured(const QuadSpan& span, ClipRect rect, const uint32_t* texture, const QuadLights& lights,
                       const QuadTarget& target)
{
    QuadSpanWalk w;
    if (!SetUpQuadSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    const F32x4 tolerance = Splat(kNearnessTolerance);
    for (int x = w.x1; x < w.x2; x += 4) {
        const int count = w.x2 - x < 4 ? w.x2 - x : 4;
        const bool ours = GroupIsOurs(x, count, rect);
        Pixels4 p = StepPixels4(w.n, w.dn, w.zuv, w.dzuv);
        NormalizeApprox4(p);
        const F32x4 D = LoadDepths(target.depth + row + x, count, ours);
        const I32x4 near = CmpLt(p.z - tolerance, D) & CmpLe(D, p.z + tolerance);
        F32x4 L[3], S[3];
        TexturedLight4(lights, p, near, L);
        BilinearSample4(texture, p.u, p.v, S);
        uint32_t* pixels = target.frameBuffer + row + x;
        const I32x4 sum = AddBytesSaturate(LoadPixels(pixels, count, ours), TexturedAdd4(L, S));
        StorePixelsWhere(FirstLanes(count), pixels, sum, count, ours);
    }
}

void FillGlassTextured(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, ClipRect rect,
                       const uint32_t* texture, const QuadLights& lights, const QuadTarget& target)
{
    WalkQuadTriangle(v0, v1, v2, rect,
                     [&](const QuadSpan& s) { SpanGlassTextured(s, rect, texture, lights, target); });
}

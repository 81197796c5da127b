// FillGlass and SpanGlass: model 17.
#include "raster/fill_glass.h"

#include <cmath>

uint32_t GlassPixel(uint32_t pixel, const float N[4], float z, float D, const LightVector lights[kLightCount])
{
    float n[4];
    NormalizeApprox(N, n);
    n[2] = std::fabs(n[2]);       // faces seen from behind are lit like front faces
    const bool near = IsNearest(z, D);
    float best[3] = {0.f, 0.f, 0.f};
    for (int k = 0; k < kLightCount; ++k) {
        const LightVector& lv = lights[k];
        const float d = Dot4(lv.direction, n);
        const float d8 = Power8(d);
        for (int c = 0; c < 3; ++c) {
            float t = d * lv.halfDiffuse[c] + lv.halfAmbient[c];
            if (near)
                t = t + d8 * lv.specular[c];
            best[c] = MaxF(best[c], MinF(255.f, t));
        }
    }
    uint32_t add[3];
    for (int c = 0; c < 3; ++c)
        add[c] = ClampByte(RoundToInt(best[c]));
    return AddColourSaturate(pixel, add, 0);
}

void SpanGlassScalar(const QuadSpan& span, ClipRect rect, const QuadLights& lights, const QuadTarget& target)
{
    QuadSpanWalk w;
    if (!SetUpQuadSpan(span, rect, w))
        return;
    alignas(16) float n[4], dn[4], a[4], da[4];
    StoreAlignedF(n, w.n);
    StoreAlignedF(dn, w.dn);
    StoreAlignedF(a, w.zuv);
    StoreAlignedF(da, w.dzuv);
    const long row = long(w.y) * target.width;
    for (int x = w.x1; x < w.x2; ++x) {
        uint32_t& pixel = target.frameBuffer[row + x];
        pixel = GlassPixel(pixel, n, a[0], target.depth[row + x], lights.vectors);
        for (int c = 0; c < 4; ++c) {
            n[c] += dn[c];
            a[c] += da[c];
        }
    }
}

void SpanGlass(const QuadSpan& span, ClipRect rect, const QuadLights& lights, const QuadTarget& target)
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
        p.nz = Abs(p.nz);
        const F32x4 D = LoadDepths(target.depth + row + x, count, ours);
        const I32x4 near = CmpLt(p.z - tolerance, D) & CmpLe(D, p.z + tolerance);
        const bool anyNear = AnyLane(near);
        F32x4 best[3] = {ZeroF(), ZeroF(), ZeroF()};
        for (int k = 0; k < kLightCount; ++k) {
            const QuadLight& l = lights.light[k];
            const F32x4 d = DotLight4(l, p);
            if (anyNear) {
                const F32x4 d8 = Power8(d);
                for (int c = 0; c < 3; ++c) {
                    const F32x4 t = d * l.halfDiffuse[c] + l.halfAmbient[c];
                    best[c] = Max(best[c], Min(Splat(255.f), Select(near, t + d8 * l.specular[c], t)));
                }
            } else {
                for (int c = 0; c < 3; ++c)
                    best[c] = Max(best[c], Min(Splat(255.f), d * l.halfDiffuse[c] + l.halfAmbient[c]));
            }
        }
        const I32x4 add = PackColour4(RoundToInt(best[0]), RoundToInt(best[1]), RoundToInt(best[2]));
        uint32_t* pixels = target.frameBuffer + row + x;
        const I32x4 sum = AddBytesSaturate(LoadPixels(pixels, count, ours), add) & Splat(int32_t(kColourBytesMask));
        StorePixelsWhere(FirstLanes(count), pixels, sum, count, ours);
    }
}

void FillGlass(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, ClipRect rect,
               const QuadLights& lights, const QuadTarget& target)
{
    WalkQuadTriangle(v0, v1, v2, rect, [&](const QuadSpan& s) { SpanGlass(s, rect, lights, target); });
}

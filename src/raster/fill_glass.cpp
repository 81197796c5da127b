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

void SpanGlassScalar(const PerPixelSpan& span, ClipRect rect, const PerPixelLights& lights, const PerPixelTarget& target)
{
    PerPixelSpanWalk w;
    if (!SetUpPerPixelSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    WalkPerPixelSpanScalar(w, [&](int x, const float* n, const float* a) {
        uint32_t& pixel = target.frameBuffer[row + x];
        pixel = GlassPixel(pixel, n, a[0], target.depth[row + x], lights.vectors);
    });
}

namespace {

// One light's share of the glass light of four pixels: per channel
// t = d hd + ha (+ d^8 sp where `near`), then best = max(best, min(255, t)).
// Written out channel by channel so that the three sums stay in registers.
template <bool kAnyNear>
[[gnu::always_inline]] inline void GlassLight4(const PerPixelLight& l, const Pixels4& p, I32x4 near, F32x4& b, F32x4& g,
                                               F32x4& r)
{
    const F32x4 d = DotLight4(l, p);
    const F32x4 top = Splat(255.f);
    F32x4 tb = d * l.halfDiffuse[0] + l.halfAmbient[0];
    F32x4 tg = d * l.halfDiffuse[1] + l.halfAmbient[1];
    F32x4 tr = d * l.halfDiffuse[2] + l.halfAmbient[2];
    if constexpr (kAnyNear) {
        const F32x4 d8 = Power8(d);
        tb = Select(near, tb + d8 * l.specular[0], tb);
        tg = Select(near, tg + d8 * l.specular[1], tg);
        tr = Select(near, tr + d8 * l.specular[2], tr);
    }
    b = Max(b, Min(top, tb));
    g = Max(g, Min(top, tg));
    r = Max(r, Min(top, tr));
}

template <bool kAnyNear>
[[gnu::always_inline]] inline I32x4 GlassAdd4(const PerPixelLights& lights, const Pixels4& p, I32x4 near)
{
    F32x4 b = ZeroF(), g = ZeroF(), r = ZeroF();
    GlassLight4<kAnyNear>(lights.light[0], p, near, b, g, r);
    GlassLight4<kAnyNear>(lights.light[1], p, near, b, g, r);
    GlassLight4<kAnyNear>(lights.light[2], p, near, b, g, r);
    return PackColour4(RoundToInt(b), RoundToInt(g), RoundToInt(r));
}
static_assert(kLightCount == 3);

} // namespace

void SpanGlass(const PerPixelSpan& span, ClipRect rect, const PerPixelLights& lights, const PerPixelTarget& target)
{
    PerPixelSpanWalk w;
    if (!SetUpPerPixelSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    PrefetchRowsAhead(target.depth, 1, w, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, w, target.width, rect);
    WalkPixelGroups(w, rect, [&](const PixelGroup& g, Pixels4& p) __attribute__((always_inline)) {
        NormalizeApprox4(p);
        p.nz = Abs(p.nz);
        const I32x4 near = NearLanes(p.z, LoadDepths(target.depth + row + g.x, g), kNearnessTolerance);
        const I32x4 add = AnyLane(near) ? GlassAdd4<true>(lights, p, near) : GlassAdd4<false>(lights, p, near);
        uint32_t* pixels = target.frameBuffer + row + g.x;
        const I32x4 sum = AddBytesSaturate(LoadPixels(pixels, g), add) & Splat(int32_t(kColourBytesMask));
        StorePixelsWhere(SpanLanes(g), pixels, sum, g);
    });
}

void FillGlass(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
               const PerPixelLights& lights, const PerPixelTarget& target)
{
    WalkPerPixelTriangle(v0, v1, v2, rect, [&](const PerPixelSpan& s) { SpanGlass(s, rect, lights, target); });
}

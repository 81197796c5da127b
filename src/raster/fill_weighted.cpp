// FillWeighted and SpanWeighted: model 19.
#include "raster/fill_weighted.h"

namespace {

constexpr float kWeightValueMax = 65535.f;
constexpr int kDepthListLength = 4;
constexpr int kMatchPatterns = 1 << kDepthListLength;

// Indexed by the match pattern: one bit alone picks its entry's weight.
constexpr float kLayerWeights[kMatchPatterns] = {0.1f, 0.8f, 0.5f, 0.1f, 0.3f, 0.1f, 0.1f, 0.1f,
                                     0.2f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};

} // namespace

float LayerWeight(int matchBits) { return kLayerWeights[matchBits & (kMatchPatterns - 1)]; }

int LayerMatchBits(float z, const float list[4])
{
    int bits = 0;
    for (int i = 0; i < kDepthListLength; ++i)
        if (IsNearest(z, list[i]))
            bits |= 1 << i;
    return bits;
}

uint32_t WeightedPixel(uint32_t pixel, const float N[4], float z, float u, float v, const float list[4],
                       const uint32_t* texture, const LightVector lights[kLightCount])
{
    float n[4], L[3], S[3];
    NormalizeApprox(N, n);
    const int bits = LayerMatchBits(z, list);
    TexturedLight(lights, n, bits == kOnlyNearestMatches, L);
    BilinearSample(texture, u, v, S);
    const float weight = LayerWeight(bits);
    uint32_t add[3];
    for (int c = 0; c < 3; ++c)
        add[c] = ChannelByte(RoundToInt(MinF(kWeightValueMax, L[c] * S[c] * weight)));
    return AddColourSaturate(pixel, add, pixel >> 24);
}

void SpanWeightedScalar(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture, const PerPixelLights& lights,
                        const PerPixelTarget& target)
{
    PerPixelSpanWalk w;
    if (!LayerRowIsDrawn(span.y, target.height) || !SetUpPerPixelSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    WalkPerPixelSpanScalar(w, [&](int x, const float* n, const float* a) {
        uint32_t& pixel = target.frameBuffer[row + x];
        const float* list = target.depth + kDepthListLength * (row + x);
        pixel = WeightedPixel(pixel, n, a[0], a[1], a[2], list, texture, lights.vectors);
    });
}

void SpanWeighted(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture, const PerPixelLights& lights,
                  const PerPixelTarget& target)
{
    PerPixelSpanWalk w;
    if (!LayerRowIsDrawn(span.y, target.height) || !SetUpPerPixelSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    PrefetchRowsAhead(target.depth, kDepthListLength, w, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, w, target.width, rect);
    WalkPixelGroups(w, rect, [&](const PixelGroup& g, Pixels4& p) __attribute__((always_inline)) {
        NormalizeApprox4(p);
        // The four pixels' lists, turned so that dk holds entry k of each
        // pixel. Written out entry by entry so that nothing leaves the registers.
        const float* lists = target.depth + kDepthListLength * (row + g.x);
        F32x4 d0 = LoadF(lists);        // lane 0 is always in the span
        F32x4 d1 = g.ours || g.count > 1 ? LoadF(lists + kDepthListLength) : ZeroF();
        F32x4 d2 = g.ours || g.count > 2 ? LoadF(lists + 2 * kDepthListLength) : ZeroF();
        F32x4 d3 = g.ours || g.count > 3 ? LoadF(lists + 3 * kDepthListLength) : ZeroF();
        Transpose4(d0, d1, d2, d3);
        const F32x4 t = Splat(kNearnessTolerance), below = p.z - t, above = p.z + t;
        // NearLanes(z, dk): z - tolerance < dk <= z + tolerance.
        auto near = [&](F32x4 dk, int bit) __attribute__((always_inline)) {
            return CmpLt(below, dk) & CmpLe(dk, above) & Splat(bit);
        };
        const I32x4 bits = ((near(d0, 1 << 0) | near(d1, 1 << 1)) | near(d2, 1 << 2)) | near(d3, 1 << 3);
        F32x4 weight = Splat(kLayerWeights[0]);
        weight = Select(CmpEq(bits, Splat(1 << 0)), Splat(kLayerWeights[1 << 0]), weight);
        weight = Select(CmpEq(bits, Splat(1 << 1)), Splat(kLayerWeights[1 << 1]), weight);
        weight = Select(CmpEq(bits, Splat(1 << 2)), Splat(kLayerWeights[1 << 2]), weight);
        weight = Select(CmpEq(bits, Splat(1 << 3)), Splat(kLayerWeights[1 << 3]), weight);
        F32x4 L[3], S[3];
        TexturedLight4(lights, p, CmpEq(bits, Splat(kOnlyNearestMatches)), L);
        BilinearSample4(texture, p.u, p.v, S);
        uint32_t* pixels = target.frameBuffer + row + g.x;
        const I32x4 add = WeightedAdd4(L, S, weight, kWeightValueMax);
        const I32x4 sum = AddBytesSaturate(LoadPixels(pixels, g), add);
        StorePixelsWhere(SpanLanes(g), pixels, sum, g);
    });
}

void FillWeighted(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                  const uint32_t* texture, const PerPixelLights& lights, const PerPixelTarget& target)
{
    WalkPerPixelTriangle(v0, v1, v2, rect,
                     [&](const PerPixelSpan& s) { SpanWeighted(s, rect, texture, lights, target); });
}

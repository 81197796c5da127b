// FillWeighted and SpanWeighted: model 19.
#include "raster/fill_weighted.h"

using namespace weighted_detail;

// The mask keeps the index within 0 .. 15. A match with entry 1 alone is pattern 2 and weighs 0.5;
// no match, or several, weighs 0.1.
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
    // The flag needs the exact pattern, so a second matching entry turns it off.
    TexturedLight(lights, n, bits == kOnlyNearestMatches, L);
    BilinearSample(texture, u, v, S);
    const float weight = LayerWeight(bits);
    uint32_t add[3];
    // The cap is applied while the value is still a float, before the conversion to an integer.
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
    SpanWeightedLanes(span, rect, texture, lights, target);
}

void FillWeighted(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                  const uint32_t* texture, const PerPixelLights& lights, const PerPixelTarget& target)
{
    WalkPerPixelTriangle(v0, v1, v2, rect,
                     [&](const PerPixelSpan& s) { SpanWeighted(s, rect, texture, lights, target); });
}

// FillWeighted and SpanWeighted: model 19.
#include "raster/fill_weighted.h"

namespace {

// Adds textured light to pixels already in the frame buffer, scaled by which of the four depths
// stored for the pixel match the fragment's depth. The depth plane holds four floats per pixel and
// is only read here, so the lists must be complete before the first triangle. FillWeighted sends
// rows to SpanWeighted, which works on groups of four, while SpanWeightedScalar applies
// WeightedPixel one pixel at a time. As the result is added, drawing a fragment twice brightens
// the pixel twice.
constexpr float kWeightValueMax = 65535.f;
constexpr int kDepthListLength = 4;
constexpr int kMatchPatterns = 1 << kDepthListLength;

// Indexed by the match pattern: one bit alone picks its entry's weight.
constexpr float kLayerWeights[kMatchPatterns] = {0.1f, 0.8f, 0.5f, 0.1f, 0.3f, 0.1f, 0.1f, 0.1f,
                                     0.2f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};

} // namespace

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

void SpanWeightedScalar(const QuadSpan& span, ClipRect rect, const uint32_t* texture, const QuadLights& lights,
                        const QuadTarget& target)
{
    QuadSpanWalk w;
    if (!LayerRowIsDrawn(span.y, target.height) || !SetUpQuadSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    WalkQuadSpanScalar(w, [&](int x, const float* n, const float* a) {
        uint32_t& pixel = target.frameBuffer[row + x];
        // Pixel index 10 owns floats 40 to 43.
        const float* list = target.depth + kDepthListLength * (row + x);
        pixel = WeightedPixel(pixel, n, a[0], a[1], a[2], list, texture, lights.vectors);
    });
}

void SpanWeighted(const QuadSpan& span, ClipRect rect, const uint32_t* texture, const QuadLights& lights,
                  const QuadTarget& target)
{
    QuadSpanWalk w;
    if (!LayerRowIsDrawn(span.y, target.height) || !SetUpQuadSpan(span, rect, w))
        return;
    const long row = long(w.y) * target.width;
    PrefetchRowsAhead(target.depth, kDepthListLength, w, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, w, target.width, rect);
    WalkQuadGroups(w, rect, [&](const QuadGroup& g, Pixels4& p) __attribute__((always_inline)) {
        // Normalizes p in place, so it must run before TexturedLight4 reads the normals.
        NormalizeApprox4(p);
        // The four pixels' lists, turned so that dk holds entry k of each pixel.
        const float* lists = target.depth + kDepthListLength * (row + g.x);
        F32x4 d[4];
        // Without g.ours, lanes from g.count on get zeros instead of a read from memory. Whatever
        // they compute is dropped by the SpanLanes mask at the store.
        for (int i = 0; i < 4; ++i)
            d[i] = (g.ours || i < g.count) ? LoadF(lists + kDepthListLength * i) : ZeroF();
        Transpose4(d[0], d[1], d[2], d[3]);
        I32x4 bits = ZeroI();
        // Builds in each lane the same pattern as LayerMatchBits, entry i in bit i.
        for (int i = 0; i < 4; ++i)
            bits = bits | (NearLanes(p.z, d[i], kNearnessTolerance) & Splat(1 << i));
        // Replaces the table lookup: every lane starts at the no-match weight and only the four
        // single-bit patterns override it. This equals LayerWeight only while all multi-bit
        // entries of the table hold the same value as entry 0.
        F32x4 weight = Splat(kLayerWeights[0]);
        for (int i = 0; i < 4; ++i)
            weight = Select(CmpEq(bits, Splat(1 << i)), Splat(kLayerWeights[1 << i]), weight);
        F32x4 L[3], S[3];
        TexturedLight4(lights, p, CmpEq(bits, Splat(kOnlyNearestMatches)), L);
        BilinearSample4(texture, p.u, p.v, S);
        uint32_t* pixels = target.frameBuffer + row + g.x;
        const I32x4 add = WeightedAdd4(L, S, weight, kWeightValueMax);
        const I32x4 sum = AddBytesSaturate(LoadPixels(pixels, g), add);
        StorePixelsWhere(SpanLanes(g), pixels, sum, g);
    });
}

void FillWeighted(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, ClipRect rect,
                  const uint32_t* texture, const QuadLights& lights, const QuadTarget& target)
{
    WalkQuadTriangle(v0, v1, v2, rect,
                     [&](const QuadSpan& s) { SpanWeighted(s, rect, texture, lights, target); });
}

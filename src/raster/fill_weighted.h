// Model 19: textured glass whose every contribution is weighted by how deep
// the face lies among the pixel's four nearest surfaces.
#pragma once

#include "raster/fill_glass.h"
#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"

#include <cstdint>

// The weight of a fragment by which DepthList entries match its depth (bit
// i set when entry i matches): exactly one of entries 0 .. 3 gives 0.8,
// 0.5, 0.3 or 0.2; any other pattern 0.1.
float LayerWeight(int matchBits);
constexpr int kOnlyNearestMatches = 1;

// The bit pattern of the DepthList entries within the tolerance of z.
int LayerMatchBits(float z, const float list[4]);

// Adds the triangle's weighted light inside `rect`, reading the DepthLists
// (four floats per pixel) in target.depth. Row 0 is never drawn.
void FillWeighted(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                  const uint32_t* texture, const PerPixelLights& lights, const PerPixelTarget& target);

void SpanWeighted(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture, const PerPixelLights& lights,
                  const PerPixelTarget& target);
// The same row pixel by pixel through the scalar rule (the tests' oracle).
void SpanWeightedScalar(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture, const PerPixelLights& lights,
                        const PerPixelTarget& target);

uint32_t WeightedPixel(uint32_t pixel, const float N[4], float z, float u, float v, const float list[4],
                       const uint32_t* texture, const LightVector lights[kLightCount]);

namespace weighted_detail {

constexpr float kWeightValueMax = 65535.f;
constexpr int kDepthListLength = 4;
constexpr int kMatchPatterns = 1 << kDepthListLength;

// Indexed by the match pattern: one bit alone picks its entry's weight.
constexpr float kLayerWeights[kMatchPatterns] = {0.1f, 0.8f, 0.5f, 0.1f, 0.3f, 0.1f, 0.1f, 0.1f,
                                                 0.2f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};

// The four entries of the lists of four pixels starting at `first` (of the
// group's `count` in the span, or all when ours), turned so that d[k] holds
// entry k of each pixel.
[[gnu::always_inline]] inline void TurnedLists4(const float* lists, bool ours, int count, F32x4 d[4])
{
    d[0] = LoadF(lists);        // lane 0 is always in the span
    d[1] = ours || count > 1 ? LoadF(lists + kDepthListLength) : ZeroF();
    d[2] = ours || count > 2 ? LoadF(lists + 2 * kDepthListLength) : ZeroF();
    d[3] = ours || count > 3 ? LoadF(lists + 3 * kDepthListLength) : ZeroF();
    Transpose4(d[0], d[1], d[2], d[3]);
}

} // namespace weighted_detail

// One group of SpanWeightedLanes, its pixels where `at` says (AtRowGroup),
// with the four depths of each lane's list in d (TurnedLists4).
template <typename F, typename At>
[[gnu::always_inline]] inline void WeightedGroupLanes(const At& at, PixelLanes<F>& p, const F d[4], const uint32_t* texture,
                                                      const LightsLanes<F>& lights, const PerPixelTarget& target)
{
    using namespace weighted_detail;
    using L = Lanes<F>;
    using I = typename L::I;
    const F t = L::SplatF(kNearnessTolerance), below = p.z - t, above = p.z + t;
    // NearLanes(z, dk): z - tolerance < dk <= z + tolerance.
    auto near = [&](F dk, int bit) __attribute__((always_inline)) {
        return CmpLt(below, dk) & CmpLe(dk, above) & L::SplatI(bit);
    };
    const I bits = ((near(d[0], 1 << 0) | near(d[1], 1 << 1)) | near(d[2], 1 << 2)) | near(d[3], 1 << 3);
    F weight = L::SplatF(kLayerWeights[0]);
    weight = Select(CmpEq(bits, L::SplatI(1 << 0)), L::SplatF(kLayerWeights[1 << 0]), weight);
    weight = Select(CmpEq(bits, L::SplatI(1 << 1)), L::SplatF(kLayerWeights[1 << 1]), weight);
    weight = Select(CmpEq(bits, L::SplatI(1 << 2)), L::SplatF(kLayerWeights[1 << 2]), weight);
    weight = Select(CmpEq(bits, L::SplatI(1 << 3)), L::SplatF(kLayerWeights[1 << 3]), weight);
    F Lt[3], S[3];
    TexturedLightLanes(lights, p, CmpEq(bits, L::SplatI(kOnlyNearestMatches)), Lt);
    BilinearSampleLanes(texture, p.u, p.v, S, at.LanesUsed());
    const I add = WeightedAddLanes(Lt, S, weight, kWeightValueMax);
    const I sum = AddBytesSaturate(at.template LoadPixels<F>(target.frameBuffer), add);
    at.StoreWhere(at.template Span<F>(), target.frameBuffer, sum);
}

// SpanWeighted over the lanes of F (four or eight pixels a group), on a
// prepared row.
template <typename F>
[[gnu::always_inline]] inline void WeightedRowLanes(const PerPixelSpanWalk& w, ClipRect rect, const uint32_t* texture,
                                                    const LightsLanes<F>& lights, const PerPixelTarget& target)
{
    using namespace weighted_detail;
    using L = Lanes<F>;
    const long row = long(w.y) * target.width;
    PrefetchRowsAhead(target.depth, kDepthListLength, w, target.width, rect);
    PrefetchRowsAhead(target.frameBuffer, 1, w, target.width, rect);
    WalkPixelGroups<F>(w, rect, [&](const PixelGroup& g, PixelLanes<F>& p) __attribute__((always_inline)) {
        NormalizeApproxLanes(p);
        const float* lists = target.depth + kDepthListLength * (row + g.x);
        F d[4];
        if constexpr (L::kCount == 4) {
            TurnedLists4(lists, g.ours, g.count, d);
        } else {
            F32x4 lo[4], hi[4] = {ZeroF(), ZeroF(), ZeroF(), ZeroF()};
            TurnedLists4(lists, g.ours, g.count, lo);
            if (g.ours || g.count > 4)
                TurnedLists4(lists + 4 * kDepthListLength, g.ours, g.count - 4, hi);
            for (int k = 0; k < 4; ++k)
                d[k] = L::Combine(lo[k], hi[k]);
        }
        WeightedGroupLanes(AtRowGroup{row + g.x, g}, p, d, texture, lights, target);
    });
}

// SpanWeighted over the lanes of F (four or eight pixels a group).
template <typename F>
[[gnu::always_inline]] inline void SpanWeightedLanes(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture,
                                                     const LightsLanes<F>& lights, const PerPixelTarget& target)
{
    PerPixelSpanWalk w;
    if (LayerRowIsDrawn(span.y, target.height) && SetUpPerPixelSpan(span, rect, w))
        WeightedRowLanes(w, rect, texture, lights, target);
}

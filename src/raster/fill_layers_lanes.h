// Model 20's shading written once for the lane type F: F32x4 in
// fill_layers.cpp, F32x8 in the AVX2 file. Both give the scalar rule's bits.
#pragma once

#include "raster/fill_layers.h"
#include "raster/span_common.h"

#include <climits>
#include <cstring>

namespace layers_detail {

constexpr float kLayerValueMax = 65535.f;
constexpr float kRankWeightStep = 0.1f;

// The covered pixels [x1, x2) of each drawn row, as the pre-pass walk finds them.
template <typename RowFn>
[[gnu::always_inline]] inline void WalkLayerRows(const PerPixelCorner& v0, const PerPixelCorner& v1,
                                                 const PerPixelCorner& v2, ClipRect rect, int viewHeight, RowFn&& row)
{
    WalkPerPixelTriangle(v0, v1, v2, rect, [&](const PerPixelSpan& s) {
        PerPixelSpanWalk w;
        if (LayerRowIsDrawn(s.y, viewHeight) && SetUpPerPixelSpan(s, rect, w))
            row(w);
    });
}

// Asks for the lists a row below the span: the slots from the list start
// at its first pixel to that at its last, where both are covered (the lists
// of a row are back to back), and the list starts two rows below. A span's
// lists are a few cache lines far from the row above's, too few for the
// processor to see a stream, and the walks otherwise wait on them. Only a
// hint: nothing depends on it.
inline void PrefetchListsBelow(const LayerTarget& t, int y, int x1, int x2, ClipRect rect)
{
    constexpr uint32_t kSlotsPerLine = kCacheLineBytes / sizeof(float);
    constexpr uint32_t kMaxLines = 16;
    if (y + kPerPixelPrefetchRowsAhead < rect.yend) {
        const uint32_t* starts = t.listStarts + long(y + kPerPixelPrefetchRowsAhead) * t.width;
        Prefetch(starts + x1);
        Prefetch(starts + x2 - 1);
    }
    if (y + 1 >= rect.yend)
        return;
    const long below = long(y + 1) * t.width;
    if (t.counts[below + x1] == 0 || t.counts[below + x2 - 1] == 0)
        return;
    const uint32_t first = t.listStarts[below + x1], last = t.listStarts[below + x2 - 1];
    if (first == kNoLayerList || last == kNoLayerList || last < first || last - first > kMaxLines * kSlotsPerLine)
        return;
    for (uint32_t at = first; at < last; at += kSlotsPerLine)
        Prefetch(t.pool + at);
    Prefetch(t.pool + last);
}

// The pool slots a row's wide reads may touch: [first, end).
struct ReadableSlots {
    uint32_t first, end;
};

// The first kRanksAtOnce ranks of a group's pixels at once. A lane whose
// first four slots from its list start lie inside `readable` reads them at
// once, running into the lists after it when its list is shorter (those
// slots are masked off by the count); lanes without a list read the first
// four readable slots, masked off. Listed lanes whose four slots do not all
// lie inside, and lanes whose count exceeds four and whose first four slots
// do not match, go through LayerRank on their own list. Returns the rank
// per lane, kNotDrawn for lanes not drawn (count 0, no list, or no match
// among ten slots).
constexpr int kRanksAtOnce = 4;
static_assert(kLayerReadPad + 1 >= kRanksAtOnce);

template <typename F, typename I = typename Lanes<F>::I>
[[gnu::always_inline]] inline I LayerRanksLanes(F z, I m, I starts, I inSpan, const float* pool, ReadableSlots readable)
{
    using L = Lanes<F>;
    const I listed = AndNot(CmpEq(starts, L::SplatI(int32_t(kNoLayerList))), inSpan & CmpGt(m, L::ZeroI()));
    I rank = Select(listed, m, L::SplatI(kNotDrawn));
    I searchOn = listed;
    const uint32_t span = readable.end - readable.first;
    if (span >= uint32_t(kRanksAtOnce)) {
        // A listed start lies in [first, end): offset + 4 <= span. Offsets
        // of a bounded half row fit in signed lanes.
        I wide = listed;
        if (span <= uint32_t(INT32_MAX))
            wide = wide & CmpGt(L::SplatI(int32_t(span - kRanksAtOnce + 1)), starts - L::SplatI(int32_t(readable.first)));
        const I at = Select(wide, starts, L::SplatI(int32_t(readable.first)));
        // d[j]: slot j of each lane's list.
        F d0, d1, d2, d3;
        if constexpr (L::kCount == 4) {
            d0 = LoadF(pool + uint32_t(Lane<0>(at)));
            d1 = LoadF(pool + uint32_t(Lane<1>(at)));
            d2 = LoadF(pool + uint32_t(Lane<2>(at)));
            d3 = LoadF(pool + uint32_t(Lane<3>(at)));
            Transpose4(d0, d1, d2, d3);
        } else {
            alignas(I) uint32_t a[L::kCount];
            L::StoreI(a, at);
            d0 = L::Combine(LoadF(pool + a[0]), LoadF(pool + a[4]));
            d1 = L::Combine(LoadF(pool + a[1]), LoadF(pool + a[5]));
            d2 = L::Combine(LoadF(pool + a[2]), LoadF(pool + a[6]));
            d3 = L::Combine(LoadF(pool + a[3]), LoadF(pool + a[7]));
            Transpose4InHalves(d0, d1, d2, d3);
        }
        auto matches = [&](F d, int j) __attribute__((always_inline)) {
            return NearLanes(z, d, kLayerMatchTolerance) & CmpGt(m, L::SplatI(j)) & wide;
        };
        const I m0 = matches(d0, 0), m1 = matches(d1, 1), m2 = matches(d2, 2), m3 = matches(d3, 3);
        // The first matching slot: later ones are overwritten by earlier
        // ones. Not found with at most four slots: rank = count (< 10, drawn).
        rank = Select(m3, L::SplatI(3), rank);
        rank = Select(m2, L::SplatI(2), rank);
        rank = Select(m1, L::SplatI(1), rank);
        rank = Select(m0, L::SplatI(0), rank);
        const I found = m0 | m1 | m2 | m3;
        searchOn = AndNot(found, AndNot(wide, listed) | (listed & CmpGt(m, L::SplatI(kRanksAtOnce))));
    }
    if (AnyLane(searchOn)) {
        alignas(I) int32_t r[L::kCount], mm[L::kCount], st[L::kCount], on[L::kCount];
        alignas(F) float zz[L::kCount];
        L::StoreI(r, rank);
        L::StoreI(mm, m);
        L::StoreI(st, starts);
        L::StoreI(on, searchOn);
        L::StoreF(zz, z);
        for (int i = 0; i < L::kCount; ++i)
            if (on[i])
                r[i] = LayerRank(zz[i], pool + uint32_t(st[i]), mm[i]);
        rank = L::LoadI(r);
    }
    return rank;
}

// The counts of a group's pixels as lanes, and their list starts: whole
// where the group's lanes lie inside the rect (the lanes past the span read
// pixels of the rect, which only this region's task writes), else those in
// the span (the others 0).
template <typename F, typename I = typename Lanes<F>::I>
[[gnu::always_inline]] inline void LoadGroupLists(const LayerTarget& t, long at, const PixelGroup& g, ClipRect rect, I& m,
                                                  I& starts)
{
    using L = Lanes<F>;
    if (g.x + L::kCount <= rect.xend) {
        uint32_t four;
        std::memcpy(&four, t.counts + at, sizeof(four));
        if constexpr (L::kCount == 4) {
            m = UnpackPixel(four);
        } else {
            uint32_t high;
            std::memcpy(&high, t.counts + at + 4, sizeof(high));
            m = L::Combine(UnpackPixel(four), UnpackPixel(high));
        }
        starts = L::LoadI(t.listStarts + at);
        return;
    }
    alignas(I) int32_t mm[L::kCount] = {}, st[L::kCount] = {};
    for (int i = 0; i < g.count; ++i) {
        mm[i] = t.counts[at + i];
        st[i] = int32_t(t.listStarts[at + i]);
    }
    m = L::LoadI(mm);
    starts = L::LoadI(st);
}

} // namespace layers_detail

// ShadeLayersTriangle over the lanes of F (four or eight pixels a group).
template <typename F>
[[gnu::always_inline]] inline void ShadeLayersTriangleLanes(const PerPixelCorner& v0, const PerPixelCorner& v1,
                                                            const PerPixelCorner& v2, ClipRect rect,
                                                            const uint32_t* texture, const LightsLanes<F>& lights,
                                                            const LayerTarget& t)
{
    using namespace layers_detail;
    using L = Lanes<F>;
    using I = typename L::I;
    WalkLayerRows(v0, v1, v2, rect, t.height, [&](const PerPixelSpanWalk& w) {
        const long row = long(w.y) * t.width;
        PrefetchListsBelow(t, w.y, w.x1, w.x2, rect);
        ReadableSlots readable{0, UINT32_MAX};
        if (t.halfRowStarts) {
            const int half = 2 * w.y + (rect.xstart < t.width / 2 ? 0 : 1);
            readable = ReadableSlots{t.halfRowStarts[half], t.halfRowStarts[half + 1]};
        }
        WalkPixelGroups<F>(w, rect, [&](const PixelGroup& g, PixelLanes<F>& p) __attribute__((always_inline)) {
            I m, starts;
            LoadGroupLists<F>(t, row + g.x, g, rect, m, starts);
            const I rank = LayerRanksLanes<F>(p.z, m, starts, SpanLanes<F>(g), t.pool, readable);
            const I drawn = AndNot(CmpEq(rank, L::SplatI(kNotDrawn)), L::SplatI(kAllLaneBits));
            if (!AnyLane(drawn))
                return;
            NormalizeApproxLanes(p);
            F Lt[3], S[3];
            TexturedLightLanes(lights, p, CmpEq(rank, L::ZeroI()), Lt);
            BilinearSampleLanes(texture, p.u, p.v, S, g.count);
            // (10 - j) x 0.1 as in RankWeight.
            const F wv = ToFloat(L::SplatI(kMaxDrawnLayers) - rank) * L::SplatF(kRankWeightStep);
            uint32_t* pixels = t.frameBuffer + row + g.x;
            const I sum = AddBytesSaturate(LoadPixelLanes<F>(pixels, g), WeightedAddLanes(Lt, S, wv, kLayerValueMax)) &
                          L::SplatI(int32_t(kColourBytesMask));
            StorePixelsWhere(drawn, pixels, sum, g);
        });
    });
}

// CountLayersTriangle, InsertLayerTriangle and ShadeLayersTriangle: model 20.
#include "raster/fill_layers.h"

#include <climits>
#include <cstring>

namespace {

constexpr uint8_t kCountMax = 255;
constexpr float kLayerValueMax = 65535.f;
constexpr int kBytesPerGroup = 16;
// Sixteen 1s then sixteen 0s: read from 16 - n, 1 in the first n bytes.
constexpr uint8_t kFirstOnes[2 * kBytesPerGroup] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The covered pixels [x1, x2) of each drawn row, as the pre-pass walk finds them.
template <typename RowFn>
void WalkLayerRows(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect, int viewHeight,
                   RowFn&& row)
{
    WalkPerPixelTriangle(v0, v1, v2, rect, [&](const PerPixelSpan& s) {
        PerPixelSpanWalk w;
        if (LayerRowIsDrawn(s.y, viewHeight) && SetUpPerPixelSpan(s, rect, w))
            row(w);
    });
}

constexpr float kRankWeightStep = 0.1f;

// (10 - j) x 0.1 as floats: 1.0 for the nearest, 0.1 for the tenth.
float RankWeight(int rank) { return float(kMaxDrawnLayers - rank) * kRankWeightStep; }

// The value a fragment adds to each of blue, green and red.
void LayerAdd(const float n[4], float u, float v, int rank, const uint32_t* texture,
              const LightVector lights[kLightCount], uint32_t add[3])
{
    float L[3], S[3];
    TexturedLight(lights, n, rank == 0, L);
    BilinearSample(texture, u, v, S);
    const float w = RankWeight(rank);
    for (int c = 0; c < 3; ++c)
        add[c] = ChannelByte(RoundToInt(MinF(kLayerValueMax, L[c] * S[c] * w)));
}

// Asks for the lists a row below the span: the slots from the list start
// at its first pixel to that at its last, where both are covered (the lists
// of a row are back to back), and the list starts two rows below. A span's
// lists are a few cache lines far from the row above's, too few for the
// processor to see a stream, and the walks otherwise wait on them. Only a
// hint: nothing depends on it.
void PrefetchListsBelow(const LayerTarget& t, int y, int x1, int x2, ClipRect rect)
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

// A corner of the coverage walk: the position alone.
struct CoverageCorner {
    ScreenVertex p;
};

// The rows of WalkPerPixelTriangle with only the sides' x: the same corner
// order, 22.10 sides and rows, and the columns of SetUpPerPixelSpan, so the
// pixels are those of WalkLayerRows without any float attribute stepped.
// row(y, x1, x2) for each drawn row.
template <typename RowFn>
void WalkLayerCoverage(ScreenVertex c0, ScreenVertex c1, ScreenVertex c2, ClipRect rect, int viewHeight, RowFn&& row)
{
    WalkTriangleSides<EdgeSide>(CoverageCorner{c0}, CoverageCorner{c1}, CoverageCorner{c2}, rect,
                                [&](int y, const EdgeSide& longSide, const EdgeSide& shortSide) {
                                    if (!LayerRowIsDrawn(y, viewHeight))
                                        return;
                                    const int e1 = FloorFix22_10(longSide.x), e2 = FloorFix22_10(shortSide.x);
                                    const int a = e1 < e2 ? e1 : e2, b = e1 < e2 ? e2 : e1;
                                    if (a != b && a < rect.xend && b > rect.xstart)
                                        row(y, a < rect.xstart ? rect.xstart : a, b > rect.xend ? rect.xend : b);
                                });
}

} // namespace

void CountLayersTriangleIn(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, ClipRect rect, uint8_t* counts, int W,
                           int H)
{
    const I32x4 one = Splat(0x01010101);
    WalkLayerCoverage(v0, v1, v2, rect, H, [&](int y, int x1, int x2) {
        uint8_t* row = counts + long(y) * W;
        int x = x1;
        for (; x + kBytesPerGroup <= x2; x += kBytesPerGroup)
            StoreI(row + x, AddBytesSaturate(LoadI(row + x), one));
        // The last few pixels in one step where the sixteen bytes lie in
        // the rect: those past the span are its own and get 0 added (most
        // spans of a finely cut object are shorter than sixteen).
        const int left = x2 - x;
        if (left > 0 && x + kBytesPerGroup <= rect.xend) {
            StoreI(row + x, AddBytesSaturate(LoadI(row + x), LoadI(kFirstOnes + kBytesPerGroup - left)));
            return;
        }
        for (; x < x2; ++x)
            row[x] = row[x] == kCountMax ? kCountMax : uint8_t(row[x] + 1);
    });
}

void CountLayersTriangle(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, uint8_t* counts, int W, int H)
{
    CountLayersTriangleIn(v0, v1, v2, WholeView(W, H), counts, W, H);
}

namespace {

// The rows of WalkLayerRows with the depth alone: row(y, x1, x2, z, dz)
// with the depth at x1 and its step per pixel, each the bits of the depth
// lane of the full walk.
template <typename RowFn>
void WalkLayerDepthRows(const LayerCorner& c0, const LayerCorner& c1, const LayerCorner& c2, ClipRect rect,
                        int viewHeight, RowFn&& row)
{
    WalkTriangleSides<DepthSide>(c0, c1, c2, rect, [&](int y, const DepthSide& longSide, const DepthSide& shortSide) {
        if (!LayerRowIsDrawn(y, viewHeight))
            return;
        // SetUpPerPixelSpan on the depth lane.
        const int e1 = FloorFix22_10(longSide.x), e2 = FloorFix22_10(shortSide.x);
        const bool swap = e1 > e2;
        const DepthSide& a = swap ? shortSide : longSide;
        const DepthSide& b = swap ? longSide : shortSide;
        const int ax = swap ? e2 : e1, bx = swap ? e1 : e2;
        if (ax == bx || ax >= rect.xend || bx <= rect.xstart)
            return;
        const float dz = (b.z - a.z) / float(bx - ax);
        float z = a.z;
        int x1 = ax;
        if (x1 < rect.xstart) {
            z = z + dz * float(rect.xstart - x1);
            x1 = rect.xstart;
        }
        row(y, x1, bx > rect.xend ? rect.xend : bx, z, dz);
    });
}

} // namespace

void InsertLayerTriangle(const LayerCorner& v0, const LayerCorner& v1, const LayerCorner& v2, ClipRect rect,
                         const LayerTarget& t)
{
    WalkLayerDepthRows(v0, v1, v2, rect, t.height, [&](int y, int x1, int x2, float z, float dz) {
        const long row = long(y) * t.width;
        PrefetchListsBelow(t, y, x1, x2, rect);
        for (int x = x1; x < x2; ++x, z += dz) {
            const int m = t.counts[row + x];
            const uint32_t start = t.listStarts[row + x];
            if (m == 0 || start == kNoLayerList)
                continue;
            // Shading reads only the first ten slots, and a depth pushed out
            // of them never comes back (slots only move up), so only they are
            // kept: the first ten of the sorted list of all m, in the same
            // order and with the same tie rule (a later equal depth goes
            // after), in at most ten steps however many faces are stacked.
            float* list = t.pool + start;
            const int kept = m < kMaxDrawnLayers ? m : kMaxDrawnLayers;
            int j = 0;
            while (j < kept && !(z < list[j]))
                ++j;
            // Slots j .. kept - 2 move up by one and z takes slot j; the last
            // kept slot's value is dropped. Carried down slot by slot: a
            // move of a few floats, no library call.
            float carry = z;
            for (; j < kept; ++j) {
                const float moved = list[j];
                list[j] = carry;
                carry = moved;
            }
        }
    });
}

int LayerRank(float z, const float* list, int count)
{
    const int searched = count < kMaxDrawnLayers ? count : kMaxDrawnLayers;
    for (int j = 0; j < searched; ++j)
        if (z - kLayerMatchTolerance < list[j] && list[j] <= z + kLayerMatchTolerance)
            return j;
    return count < kMaxDrawnLayers ? count : kNotDrawn;
}

void ShadeLayersTriangleScalar(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                               const uint32_t* texture, const PerPixelLights& lights, const LayerTarget& t)
{
    WalkLayerRows(v0, v1, v2, rect, t.height, [&](const PerPixelSpanWalk& w) {
        const long row = long(w.y) * t.width;
        WalkPerPixelSpanScalar(w, [&](int x, const float* N, const float* a) {
            const int m = t.counts[row + x];
            const uint32_t start = t.listStarts[row + x];
            const int rank = (m == 0 || start == kNoLayerList) ? kNotDrawn : LayerRank(a[0], t.pool + start, m);
            if (rank < 0)
                return;
            float n[4];
            NormalizeApprox(N, n);
            uint32_t add[3];
            LayerAdd(n, a[1], a[2], rank, texture, lights.vectors, add);
            uint32_t& pixel = t.frameBuffer[row + x];
            pixel = AddColourSaturate(pixel, add, 0);
        });
    });
}

namespace {

// The pool slots a row's four-wide reads may touch: [first, end).
struct ReadableSlots {
    uint32_t first, end;
};

// The first kRanksAtOnce ranks of four pixels at once. A lane whose first
// four slots from its list start lie inside `readable` reads them at once,
// running into the lists after it when its list is shorter (those slots
// are masked off by the count); lanes without a list read the first four
// readable slots, masked off. Listed lanes whose four slots do not all lie
// inside, and lanes whose count exceeds four and whose first four slots do
// not match, go through LayerRank on their own list. Returns the rank per
// lane, kNotDrawn for lanes not drawn (count 0, no list, or no match among
// ten slots).
constexpr int kRanksAtOnce = 4;
static_assert(kLayerReadPad + 1 >= kRanksAtOnce);

[[gnu::always_inline]] inline I32x4 LayerRanks4(F32x4 z, I32x4 m, I32x4 starts, I32x4 inSpan, const float* pool,
                                                ReadableSlots readable)
{
    const I32x4 listed = AndNot(CmpEq(starts, Splat(int32_t(kNoLayerList))), inSpan & CmpGt(m, ZeroI()));
    I32x4 rank = Select(listed, m, Splat(kNotDrawn));
    I32x4 searchOn = listed;
    const uint32_t span = readable.end - readable.first;
    if (span >= uint32_t(kRanksAtOnce)) {
        // A listed start lies in [first, end): offset + 4 <= span. Offsets
        // of a bounded half row fit in signed lanes.
        I32x4 wide = listed;
        if (span <= uint32_t(INT32_MAX))
            wide = wide & CmpGt(Splat(int32_t(span - kRanksAtOnce + 1)), starts - Splat(int32_t(readable.first)));
        const I32x4 at = Select(wide, starts, Splat(int32_t(readable.first)));
        F32x4 d0 = LoadF(pool + uint32_t(Lane<0>(at))), d1 = LoadF(pool + uint32_t(Lane<1>(at)));
        F32x4 d2 = LoadF(pool + uint32_t(Lane<2>(at))), d3 = LoadF(pool + uint32_t(Lane<3>(at)));
        Transpose4(d0, d1, d2, d3);
        auto matches = [&](F32x4 d, int j) {
            return NearLanes(z, d, kLayerMatchTolerance) & CmpGt(m, Splat(j)) & wide;
        };
        const I32x4 m0 = matches(d0, 0), m1 = matches(d1, 1), m2 = matches(d2, 2), m3 = matches(d3, 3);
        // The first matching slot: later ones are overwritten by earlier
        // ones. Not found with at most four slots: rank = count (< 10, drawn).
        rank = Select(m3, Splat(3), rank);
        rank = Select(m2, Splat(2), rank);
        rank = Select(m1, Splat(1), rank);
        rank = Select(m0, Splat(0), rank);
        const I32x4 found = m0 | m1 | m2 | m3;
        searchOn = AndNot(found, AndNot(wide, listed) | (listed & CmpGt(m, Splat(kRanksAtOnce))));
    }
    if (AnyLane(searchOn)) {
        alignas(16) int32_t r[4], mm[4], st[4], on[4];
        alignas(16) float zz[4];
        StoreAlignedI(r, rank);
        StoreAlignedI(mm, m);
        StoreAlignedI(st, starts);
        StoreAlignedI(on, searchOn);
        StoreAlignedF(zz, z);
        for (int i = 0; i < 4; ++i)
            if (on[i])
                r[i] = LayerRank(zz[i], pool + uint32_t(st[i]), mm[i]);
        rank = LoadAlignedI(r);
    }
    return rank;
}

} // namespace

void ShadeLayersTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                         const uint32_t* texture, const PerPixelLights& lights, const LayerTarget& t)
{
    WalkLayerRows(v0, v1, v2, rect, t.height, [&](const PerPixelSpanWalk& w) {
        const long row = long(w.y) * t.width;
        PrefetchListsBelow(t, w.y, w.x1, w.x2, rect);
        ReadableSlots readable{0, UINT32_MAX};
        if (t.halfRowStarts) {
            const int half = 2 * w.y + (rect.xstart < t.width / 2 ? 0 : 1);
            readable = ReadableSlots{t.halfRowStarts[half], t.halfRowStarts[half + 1]};
        }
        WalkPixelGroups(w, rect, [&](const PixelGroup& g, Pixels4& p) __attribute__((always_inline)) {
            const int x = g.x;
            // The lanes past the span may read the counts and list starts
            // of pixels of the rect (only this region's task writes them).
            I32x4 m, starts;
            if (x + 4 <= rect.xend) {
                uint32_t four;
                std::memcpy(&four, t.counts + row + x, sizeof(four));
                m = UnpackPixel(four);
                starts = LoadI(t.listStarts + row + x);
            } else {
                alignas(16) int32_t mm[4] = {0, 0, 0, 0}, st[4] = {0, 0, 0, 0};
                for (int i = 0; i < g.count; ++i) {
                    mm[i] = t.counts[row + x + i];
                    st[i] = int32_t(t.listStarts[row + x + i]);
                }
                m = LoadAlignedI(mm);
                starts = LoadAlignedI(st);
            }
            const I32x4 rank = LayerRanks4(p.z, m, starts, SpanLanes(g), t.pool, readable);
            const I32x4 drawn = AndNot(CmpEq(rank, Splat(kNotDrawn)), Splat(kAllLaneBits));
            if (!AnyLane(drawn))
                return;
            NormalizeApprox4(p);
            F32x4 L[3], S[3];
            TexturedLight4(lights, p, CmpEq(rank, ZeroI()), L);
            BilinearSample4(texture, p.u, p.v, S);
            // (10 - j) x 0.1 as in RankWeight.
            const F32x4 wv = ToFloat(Splat(kMaxDrawnLayers) - rank) * Splat(kRankWeightStep);
            uint32_t* pixels = t.frameBuffer + row + x;
            const I32x4 sum = AddBytesSaturate(LoadPixels(pixels, g), WeightedAdd4(L, S, wv, kLayerValueMax)) &
                              Splat(int32_t(kColourBytesMask));
            StorePixelsWhere(drawn, pixels, sum, g);
        });
    });
}


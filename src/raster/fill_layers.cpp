// CountLayersTriangle, InsertLayerTriangle and ShadeLayersTriangle: model 20.
#include "raster/fill_layers.h"

#include "raster/fill_layers_lanes.h"

#include <climits>
#include <cstring>

using namespace layers_detail;

namespace {

constexpr uint8_t kCountMax = 255;
constexpr int kBytesPerGroup = 16;
// Sixteen 1s then sixteen 0s: read from 16 - n, 1 in the first n bytes.
constexpr uint8_t kFirstOnes[2 * kBytesPerGroup] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};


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

void ShadeLayersTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                         const uint32_t* texture, const PerPixelLights& lights, const LayerTarget& t)
{
    ShadeLayersTriangleLanes<F32x4>(v0, v1, v2, rect, texture, lights, t);
}

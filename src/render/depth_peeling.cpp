// Model 20: counting, list building, insertion and shading of the layers.
#include "render/depth_peeling.h"

#include "materials/textures.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "render/depth_prepass.h"
#include "render/draw_faces.h"
#include "render/face_corners.h"
#include "render/frame.h"
#include "render/screen_buffers.h"
#include "scene/mesh.h"

#include <cstring>

namespace {

constexpr uint8_t kCountMax = 255;
constexpr float kLayerValueMax = 65535.f;
constexpr int kBytesPerGroup = 16;
constexpr size_t kPoolPageBytes = 4096;     // ReservePages hands out whole pages of this size

// The covered pixels [x1, x2) of each drawn row, as the pre-pass walk finds them.
template <typename RowFn>
void WalkLayerRows(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, ClipRect rect, int viewHeight,
                   RowFn&& row)
{
    WalkQuadTriangle(v0, v1, v2, rect, [&](const QuadSpan& s) {
        QuadSpanWalk w;
        if (LayerRowIsDrawn(s.y, viewHeight) && SetUpQuadSpan(s, rect, w))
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

// Counts the layers of the worker's pixels: the covered pixels of a
// triangle inside a rect are those of the whole-view walk inside it, and each
// pixel is counted by one worker in face order, so the counts (saturation
// included) are those of counting over the whole view. Then PhongDepth at
// the first pixel of each half row of the rect holds that half row's sum,
// which the main thread turns into where its lists begin.
void CountLayersIn(const Mesh& mesh, ClipRect rect, uint8_t* counts, uint32_t* listStarts, int W, int H)
{
    for (int y = rect.ystart; y < rect.yend; ++y)
        std::memset(counts + long(y) * W + rect.xstart, 0, size_t(rect.xend - rect.xstart));
    ForEachFaceTouching(mesh, rect, [&](const Face&, ScreenVertex p0, ScreenVertex p1, ScreenVertex p2) {
        CountLayersTriangleIn(p0, p1, p2, rect, counts, W, H);
    });
    for (int y = rect.ystart; y < rect.yend; ++y) {
        const long first = long(y) * W + rect.xstart;
        const uint8_t* c = counts + first;
        const int n = rect.xend - rect.xstart;
        int x = 0;
        uint32_t sum = 0;
        for (; x + kBytesPerGroup <= n; x += kBytesPerGroup)
            sum += SumBytes(LoadI(c + x));
        for (; x < n; ++x)
            sum += c[x];
        listStarts[first] = sum;
    }
}

// The main thread's row starts: the half-row sums of CountLayersIn, in
// pixel order, become where each half row's lists begin. Returns the total
// slot count.
uint64_t HalfRowStarts(uint32_t* listStarts, int W, int H)
{
    uint64_t running = 0;
    const int half = W / 2;
    for (int y = 0; y < H; ++y)
        for (int h = 0; h < 2; ++h) {
            uint32_t& first = listStarts[long(y) * W + h * half];
            const uint32_t sum = first;
            first = uint32_t(running);
            running += sum;
        }
    return running;
}

// Per-pixel starts of the worker's pixels and every one of their slots emptied.
void BuildLists(ClipRect rect, const LayerTarget& t)
{
    for (int y = rect.ystart; y < rect.yend; ++y) {
        const long row = long(y) * t.width;
        const uint32_t first = t.listStarts[row + rect.xstart];
        uint32_t next = first;
        for (int x = rect.xstart; x < rect.xend; ++x) {
            const uint8_t m = t.counts[row + x];
            t.listStarts[row + x] = m ? next : kNoLayerList;
            next += m;
        }
        for (uint32_t i = first; i < next; ++i)
            t.pool[i] = kEmptyLayerSlot;
    }
}

struct CountJob {
    const Mesh* mesh;
    uint8_t* counts;
    uint32_t* listStarts;
    int W, H, taskCount;
};

void CountWorker(void* context, int k)
{
    const CountJob& job = *static_cast<const CountJob*>(context);
    CountLayersIn(*job.mesh, ClipRectFor(k, job.taskCount, job.W, job.H), job.counts, job.listStarts, job.W, job.H);
}

struct PeelJob {
    const FrameInputs* in;
    const QuadLights* lights;
    LayerTarget target;
    int taskCount;
};

// The insertion phase: every worker's lists are complete when the join
// returns, before any pixel is shaded.
void InsertWorker(void* context, int k)
{
    const PeelJob& job = *static_cast<const PeelJob*>(context);
    const LayerTarget& t = job.target;
    const ClipRect rect = ClipRectFor(k, job.taskCount, t.width, t.height);
    BuildLists(rect, t);
    ForEachQuadTriangle(*job.in->mesh, rect, [&](const QuadCorner& a, const QuadCorner& b, const QuadCorner& c) {
        InsertLayerTriangle(a, b, c, rect, t);
    });
}

// The shading phase: the pool, counts and list starts are only read now,
// so a worker may read past its own lists (see LayerRanks4).
void ShadeWorker(void* context, int k)
{
    const PeelJob& job = *static_cast<const PeelJob*>(context);
    const LayerTarget& t = job.target;
    const ClipRect rect = ClipRectFor(k, job.taskCount, t.width, t.height);
    const uint32_t* texture = job.in->materials->Texture;
    ForEachQuadTriangle(*job.in->mesh, rect, [&](const QuadCorner& a, const QuadCorner& b, const QuadCorner& c) {
        ShadeLayersTriangle(a, b, c, rect, texture, *job.lights, t);
    });
}

} // namespace

void CountLayersTriangleIn(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, ClipRect rect, uint8_t* counts, int W,
                           int H)
{
    if (TriangleMissesRect(v0, v1, v2, rect))
        return;
    const QuadCorner c0{v0, ZeroF(), ZeroF()}, c1{v1, ZeroF(), ZeroF()}, c2{v2, ZeroF(), ZeroF()};
    const I32x4 one = Splat(0x01010101);
    WalkLayerRows(c0, c1, c2, rect, H, [&](const QuadSpanWalk& w) {
        uint8_t* row = counts + long(w.y) * W;
        int x = w.x1;
        for (; x + kBytesPerGroup <= w.x2; x += kBytesPerGroup)
            StoreI(row + x, AddBytesSaturate(LoadI(row + x), one));
        for (; x < w.x2; ++x)
            row[x] = row[x] == kCountMax ? kCountMax : uint8_t(row[x] + 1);
    });
}

void CountLayersTriangle(ScreenVertex v0, ScreenVertex v1, ScreenVertex v2, uint8_t* counts, int W, int H)
{
    CountLayersTriangleIn(v0, v1, v2, WholeView(W, H), counts, W, H);
}

void InsertLayerTriangle(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, ClipRect rect,
                         const LayerTarget& t)
{
    WalkLayerRows(v0, v1, v2, rect, t.height, [&](const QuadSpanWalk& w) {
        const long row = long(w.y) * t.width;
        float z = Lane0(w.zuv);
        const float dz = Lane0(w.dzuv);
        for (int x = w.x1; x < w.x2; ++x, z += dz) {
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
            if (j == kept)
                continue;
            // Slots j .. kept - 2 move up by one; the last kept slot's value is dropped.
            for (int i = kept - 1; i > j; --i)
                list[i] = list[i - 1];
            list[j] = z;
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

void ShadeLayersTriangleScalar(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, ClipRect rect,
                               const uint32_t* texture, const QuadLights& lights, const LayerTarget& t)
{
    WalkLayerRows(v0, v1, v2, rect, t.height, [&](const QuadSpanWalk& w) {
        alignas(16) float N[4], dN[4], a[4], da[4];
        StoreAlignedF(N, w.n);
        StoreAlignedF(dN, w.dn);
        StoreAlignedF(a, w.zuv);
        StoreAlignedF(da, w.dzuv);
        const long row = long(w.y) * t.width;
        for (int x = w.x1; x < w.x2; ++x) {
            const int m = t.counts[row + x];
            const uint32_t start = t.listStarts[row + x];
            const int rank = (m == 0 || start == kNoLayerList) ? kNotDrawn : LayerRank(a[0], t.pool + start, m);
            if (rank >= 0) {
                float n[4];
                NormalizeApprox(N, n);
                uint32_t add[3];
                LayerAdd(n, a[1], a[2], rank, texture, lights.vectors, add);
                uint32_t& pixel = t.frameBuffer[row + x];
                pixel = AddColourSaturate(pixel, add, 0);
            }
            for (int c = 0; c < 4; ++c) {
                N[c] += dN[c];
                a[c] += da[c];
            }
        }
    });
}

namespace {

// The first kRanksAtOnce ranks of four pixels at once. Each lane's first
// four slots are read from its list start, running into the lists after it
// when its list is shorter (those slots are masked off by the count); the
// pool holds kLayerReadPad slots beyond the last list so that the reads stay
// inside it. Lanes whose count exceeds four and whose first four slots do not
// match go through LayerRank. Returns the rank per lane, kNotDrawn for lanes
// not drawn (count 0, no list, or no match among ten slots).
constexpr int kRanksAtOnce = 4;
static_assert(kLayerReadPad + 1 >= kRanksAtOnce);

[[gnu::always_inline]] inline I32x4 LayerRanks4(F32x4 z, I32x4 m, I32x4 starts, I32x4 inSpan, const float* pool)
{
    const I32x4 listed = AndNot(CmpEq(starts, Splat(int32_t(kNoLayerList))), inSpan & CmpGt(m, ZeroI()));
    // Lanes without a list read the pool's first slots, and are masked off.
    const I32x4 at = starts & listed;
    F32x4 d0 = LoadF(pool + uint32_t(Lane<0>(at))), d1 = LoadF(pool + uint32_t(Lane<1>(at)));
    F32x4 d2 = LoadF(pool + uint32_t(Lane<2>(at))), d3 = LoadF(pool + uint32_t(Lane<3>(at)));
    Transpose4(d0, d1, d2, d3);
    const F32x4 lo = z - Splat(kLayerMatchTolerance), hi = z + Splat(kLayerMatchTolerance);
    auto matches = [&](F32x4 d, int j) { return CmpLt(lo, d) & CmpLe(d, hi) & CmpGt(m, Splat(j)); };
    const I32x4 m0 = matches(d0, 0), m1 = matches(d1, 1), m2 = matches(d2, 2), m3 = matches(d3, 3);
    // The first matching slot: later ones are overwritten by earlier ones.
    I32x4 rank = Select(m3, Splat(3), m);
    rank = Select(m2, Splat(2), rank);
    rank = Select(m1, Splat(1), rank);
    rank = Select(m0, Splat(0), rank);
    const I32x4 found = m0 | m1 | m2 | m3;
    // Not found with at most four slots: rank = count (< 10, drawn).
    rank = Select(listed, rank, Splat(kNotDrawn));
    const I32x4 searchOn = AndNot(found, listed & CmpGt(m, Splat(kRanksAtOnce)));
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

void ShadeLayersTriangle(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, ClipRect rect,
                         const uint32_t* texture, const QuadLights& lights, const LayerTarget& t)
{
    WalkLayerRows(v0, v1, v2, rect, t.height, [&](const QuadSpanWalk& span) {
        QuadSpanWalk w = span;
        const long row = long(w.y) * t.width;
        for (int x = w.x1; x < w.x2; x += 4) {
            const int count = w.x2 - x < 4 ? w.x2 - x : 4;
            const bool ours = GroupIsOurs(x, count, rect);
            Pixels4 p = StepPixels4(w.n, w.dn, w.zuv, w.dzuv);
            // Counts and list starts are only read while shading, so the
            // lanes past the span may read a neighbour's; they stay in the
            // row when the row has four pixels left from x.
            I32x4 m, starts;
            if (x + 4 <= t.width) {
                uint32_t four;
                std::memcpy(&four, t.counts + row + x, sizeof(four));
                m = UnpackPixel(four);
                starts = LoadI(t.listStarts + row + x);
            } else {
                alignas(16) int32_t mm[4] = {0, 0, 0, 0}, st[4] = {0, 0, 0, 0};
                for (int i = 0; i < count; ++i) {
                    mm[i] = t.counts[row + x + i];
                    st[i] = int32_t(t.listStarts[row + x + i]);
                }
                m = LoadAlignedI(mm);
                starts = LoadAlignedI(st);
            }
            const I32x4 rank = LayerRanks4(p.z, m, starts, FirstLanes(count), t.pool);
            const I32x4 drawn = AndNot(CmpEq(rank, Splat(kNotDrawn)), Splat(kLaneSet));
            if (!AnyLane(drawn))
                continue;
            NormalizeApprox4(p);
            F32x4 L[3], S[3];
            TexturedLight4(lights, p, CmpEq(rank, ZeroI()), L);
            BilinearSample4(texture, p.u, p.v, S);
            // (10 - j) x 0.1 as in RankWeight.
            const F32x4 wv = ToFloat(Splat(kMaxDrawnLayers) - rank) * Splat(kRankWeightStep);
            uint32_t* pixels = t.frameBuffer + row + x;
            const I32x4 sum = AddBytesSaturate(LoadPixels(pixels, count, ours), WeightedAdd4(L, S, wv, kLayerValueMax)) &
                              Splat(int32_t(kColourBytesMask));
            StorePixelsWhere(drawn, pixels, sum, count, ours);
        }
    });
}

void DrawDepthPeeling(const FrameInputs& in, Workers& workers, LayerPool& pool, Platform& platform,
                      const RenderConfig& config)
{
    const Mesh& mesh = *in.mesh;
    ScreenBuffers& screen = *in.screen;
    const int W = screen.W, H = screen.H;
    const int splits = config.quarterRowSplits > 0 ? config.quarterRowSplits : 1;
    CountJob count{&mesh, screen.PeelBuffer, screen.PhongDepth, W, H, 4 * splits};
    RunWorkers(workers, count.taskCount, CountWorker, &count);
    const uint64_t total = HalfRowStarts(screen.PhongDepth, W, H);
    if (total == 0)
        return;
    const uint64_t slots = total + kLayerReadPad;
    if (pool.capacity < slots) {
        // The old block is given back first, so that it can make room for the new one.
        ReleasePages(platform, pool.slots);
        pool = LayerPool{};
        // List starts are 32-bit indices: a pool they cannot address cannot be had either.
        void* block = total < kNoLayerList ? ReservePages(platform, size_t(slots) * sizeof(float)) : nullptr;
        if (!block) {
            ShowError(platform, kMemoryFailText, MessageOwner::None);
            return;
        }
        const size_t pageFloats = kPoolPageBytes / sizeof(float);
        pool.slots = static_cast<float*>(block);
        pool.capacity = (size_t(slots) + pageFloats - 1) / pageFloats * pageFloats;
    }
    for (uint64_t i = total; i < slots; ++i)
        pool.slots[i] = kEmptyLayerSlot;
    const QuadLights lights = PrepareQuadLights(in.lights->LightVectors);
    PeelJob job{&in, &lights, LayerTarget{screen.PeelBuffer, screen.PhongDepth, pool.slots, screen.FrameBuffer, W, H},
                4 * splits};
    RunWorkers(workers, job.taskCount, InsertWorker, &job);
    RunWorkers(workers, job.taskCount, ShadeWorker, &job);
}

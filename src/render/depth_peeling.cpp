// Model 20: counting, list building, insertion and shading of the layers.
#include "render/depth_peeling.h"

#include "materials/lights.h"
#include "materials/textures.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "render/depth_prepass.h"
#include "render/eight_lane_spans.h"
#include "render/face_bins.h"
#include "render/per_pixel_corners.h"
#include "render/frame_records.h"
#include "render/screen_buffers.h"
#include "render/span_lanes.h"
#include "scene/mesh.h"

#include <cassert>
#include <cstring>

namespace {

constexpr int kBytesPerGroup = 16;
constexpr size_t kPoolPageBytes = 4096;     // ReservePages hands out whole pages of this size

// Counts the layers of the region's pixels: the covered pixels of a
// triangle inside a rect are those of the whole-view walk inside it, and each
// pixel is counted by one task in face order, so the counts (saturation
// included) are those of counting over the whole view. Then PhongDepth at
// the first pixel of each half row of the rect holds that half row's sum,
// which the main thread turns into where its lists begin. Returns the
// rect's slot count.
uint32_t CountLayersIn(const Mesh& mesh, FaceList faces, ClipRect rect, uint8_t* counts, uint32_t* listStarts, int W,
                   int H)
{
    for (int y = rect.ystart; y < rect.yend; ++y)
        std::memset(counts + long(y) * W + rect.xstart, 0, size_t(rect.xend - rect.xstart));
    ForEachFaceTouching(mesh, faces, rect, [&](const Face&, ScreenVertex p0, ScreenVertex p1, ScreenVertex p2) {
        CountLayersTriangleIn(p0, p1, p2, rect, counts, W, H);
    });
    uint32_t total = 0;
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
        total += sum;
    }
    return total;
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

// Per-pixel starts of the region's covered pixels and every one of their
// slots emptied. Most of the view is uncovered: sixteen counts of 0 at once
// are passed over, and their starts keep whatever they held (every reader
// looks at a start only where the count is not 0), so the cost follows the
// covered pixels rather than the view.
void BuildLists(ClipRect rect, const LayerTarget& t)
{
    const F32x4 empty = Splat(kEmptyLayerSlot);
    for (int y = rect.ystart; y < rect.yend; ++y) {
        const long row = long(y) * t.width;
        const uint8_t* counts = t.counts + row;
        uint32_t* starts = t.listStarts + row;
        const uint32_t first = starts[rect.xstart];
        uint32_t next = first;
        int x = rect.xstart;
        auto one = [&](int at) {
            const uint8_t m = counts[at];
            starts[at] = m ? next : kNoLayerList;
            next += m;
        };
        for (; x + kBytesPerGroup <= rect.xend; x += kBytesPerGroup)
            if (AnyLane(LoadI(counts + x)))
                for (int i = 0; i < kBytesPerGroup; ++i)
                    one(x + i);
        for (; x < rect.xend; ++x)
            one(x);
        float* slot = t.pool + first;
        float* const end = t.pool + next;
        for (; slot + 4 <= end; slot += 4)
            StoreF(slot, empty);
        for (; slot < end; ++slot)
            *slot = kEmptyLayerSlot;
    }
}

// The peel tasks: 4 x the quarters' row parts, which the bins hold at most.
constexpr int kMaxPeelTasks = 2 * FaceBins::kMaxBands;

struct CountJob {
    const Mesh* mesh;
    uint8_t* counts;
    uint32_t* listStarts;
    int W, H, taskCount;
    const FaceBins* bins;
    const int* order;           // task i counts region order[i]
    uint32_t* slots;            // by region: its slot count
};

// Task k's faces: its quarter row's bin, or every face.
FaceList TaskFaces(const FaceBins* bins, int k, int taskCount)
{
    return bins ? QuarterFaces(*bins, k, taskCount / 4) : FaceList{};
}

void CountLayersTask(void* context, int k)
{
    const CountJob& job = *static_cast<const CountJob*>(context);
    k = job.order[k];
    job.slots[k] = CountLayersIn(*job.mesh, TaskFaces(job.bins, k, job.taskCount),
                                 ClipRectFor(k, job.taskCount, job.W, job.H), job.counts, job.listStarts, job.W, job.H);
}

struct PeelJob {
    const FrameInputs* in;
    const PerPixelLights* lights;
    LayerTarget target;
    int taskCount;
    const int* order;           // task i peels region order[i]
};

// PeelTask: the region's lists are built and filled, then its fragments
// shaded, while other tasks do the same with theirs: every list and pixel
// belongs to one region's rect, and the shading reads inside its own half
// rows (LayerTarget::halfRowStarts), so the lists are still in the task's
// cache when it shades them.
void PeelTask(void* context, int k)
{
    const PeelJob& job = *static_cast<const PeelJob*>(context);
    k = job.order[k];
    const LayerTarget& t = job.target;
    const ClipRect rect = ClipRectFor(k, job.taskCount, t.width, t.height);
    const Mesh& mesh = *job.in->mesh;
    const FaceList faces = TaskFaces(job.in->bins, k, job.taskCount);
    BuildLists(rect, t);
    const VertexCorner* corners = mesh.ViewCorners;
    ForEachFaceTouching(mesh, faces, rect, [&](const Face& f, ScreenVertex p0, ScreenVertex p1, ScreenVertex p2) {
        InsertLayerTriangle(LayerCorner{p0, corners[f.i0].at.zf}, LayerCorner{p1, corners[f.i1].at.zf},
                            LayerCorner{p2, corners[f.i2].at.zf}, rect, t);
    });
    if (job.in->spanLanes == kEightLanes) {
        ShadeLayersEightWide(*job.in, faces, rect, t);
        return;
    }
    const uint32_t* texture = job.in->materials->Texture;
    ForEachPerPixelTriangle(mesh, faces, rect, [&](const PerPixelCorner& a, const PerPixelCorner& b, const PerPixelCorner& c) {
        ShadeLayersTriangle(a, b, c, rect, texture, *job.lights, t);
    });
}

} // namespace

void DrawDepthPeeling(const FrameInputs& in, Workers& workers, LayerPool& pool, Platform& platform,
                      const RenderConfig& config)
{
    const Mesh& mesh = *in.mesh;
    ScreenBuffers& screen = *in.screen;
    const int W = screen.W, H = screen.H;
    const int splits = config.quarterRowSplits > 0 ? config.quarterRowSplits : 1;
    const int n = 4 * splits;
    assert(n <= kMaxPeelTasks);
    // Both passes hand the regions out fullest first: the counting by its
    // bins' faces, the peeling by its slots (each an insertion and a shaded
    // fragment) and faces (each walked twice), so the longest start at once.
    int order[kMaxPeelTasks];
    uint32_t slotsOf[kMaxPeelTasks];
    FullestRegionsFirst(n, order, [&in, n](int k) { return TaskFaces(in.bins, k, n).count; });
    CountJob count{&mesh, screen.PeelBuffer, screen.PhongDepth, W, H, n, in.bins, order, slotsOf};
    RunWorkers(workers, n, CountLayersTask, &count);
    const uint64_t total = HalfRowStarts(screen.PhongDepth, W, H);
    if (total == 0)
        return;
    // After the lists and their pad, the half rows' starts (2 H + 1 words).
    const uint64_t indexAt = total + kLayerReadPad;
    const uint64_t slots = indexAt + 2 * uint64_t(H) + 1;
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
    for (uint64_t i = total; i < indexAt; ++i)
        pool.slots[i] = kEmptyLayerSlot;
    uint32_t* halfRowStarts = reinterpret_cast<uint32_t*>(pool.slots + indexAt);
    for (int y = 0; y < H; ++y)
        for (int h = 0; h < 2; ++h)
            halfRowStarts[2 * y + h] = screen.PhongDepth[long(y) * W + h * (W / 2)];
    halfRowStarts[2 * H] = uint32_t(total);
    const PerPixelLights lights = PreparePerPixelLights(in.lights->LightVectors);
    constexpr uint64_t kSlotsPerFace = 8;      // a face's walks, set up, cost about as much as this many slots
    FullestRegionsFirst(n, order, [&in, &slotsOf, n](int k) {
        return uint64_t(slotsOf[k]) + kSlotsPerFace * uint64_t(TaskFaces(in.bins, k, n).count);
    });
    PeelJob job{&in, &lights,
                LayerTarget{screen.PeelBuffer, screen.PhongDepth, pool.slots, screen.FrameBuffer, W, H, halfRowStarts},
                n, order};
    RunWorkers(workers, n, PeelTask, &job);
}

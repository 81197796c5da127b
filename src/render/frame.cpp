// DrawFrame, the per-frame order of everything drawn, and the motion blur.
#include "render/frame.h"

#include "platform/workers.h"
#include "raster/simd.h"
#include "render/depth_peeling.h"
#include "render/depth_prepass.h"
#include "render/draw_faces.h"
#include "render/floor_shadow.h"
#include "render/model_traits.h"
#include "render/overlays.h"
#include "render/screen_buffers.h"
#include "render/vertex_corners.h"
#include "render/view.h"
#include "scene/button_table.h"
#include "scene/mesh.h"
#include "scene/patch_set.h"
#include "scene/vec.h"

#include <algorithm>
#include <numeric>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kBlack = 0;
constexpr int kPixelsPerGroup = 4;
constexpr int kQuarterWorkers = 4;
constexpr int kClearTasks = 2;

constexpr int kDepthListLength = 4;

uint32_t DepthClearWord(const ModelTraits& traits)
{
    if (traits.depth == DepthKind::Int)
        return uint32_t(kDepthClearInt);
    uint32_t bits;
    std::memcpy(&bits, &kDepthClearFloat, sizeof(bits));
    return bits;
}

void AddOffsetXY(Float3* points, size_t count, float dx, float dy)
{
    for (size_t i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
}

void AddOffset(Float3* points, size_t count, float dx, float dy, float dz)
{
    for (size_t i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
        points[i].z += dz;
    }
}

// One run of the clears: `count` words of `value` from `dst` (16-byte aligned).
struct FillRun {
    uint32_t* dst;
    size_t count;
    uint32_t value;
};

// Steps 1 and 2 split over `tasks` pool tasks. With motion blur on, task 0
// smears the picture (a serial pass: each group needs the one before) and the
// others share the depth runs; otherwise all tasks share every run. Each run
// is cut at multiples of 16 words so every piece stays 16-byte aligned.
struct ClearJob {
    static constexpr int kMaxRuns = 3;
    FillRun runs[kMaxRuns];
    int runCount = 0;
    bool blur = false;
    uint32_t* frameBuffer = nullptr;
    int W = 0, H = 0;
    int tasks = 1;

    void Add(uint32_t* dst, size_t count, uint32_t value) { runs[runCount++] = FillRun{dst, count, value}; }

    void operator()(int k) const
    {
        constexpr size_t kAlignWords = 16;
        int fillers = tasks, slot = k;
        if (blur) {
            if (k == 0)
                MotionBlur(frameBuffer, W, H, 1);
            if (tasks > 1) {
                if (k == 0)
                    return;
                fillers = tasks - 1;     // a lone task smears, then fills everything
                slot = k - 1;
            }
        }
        for (int r = 0; r < runCount; ++r) {
            const FillRun& run = runs[r];
            const size_t blocks = run.count / kAlignWords;
            const size_t from = blocks * size_t(slot) / size_t(fillers) * kAlignWords;
            const size_t to = slot + 1 == fillers ? run.count : blocks * size_t(slot + 1) / size_t(fillers) * kAlignWords;
            FillWords(run.dst + from, to - from, run.value);
        }
    }
};

// Tasks for the work whose result does not depend on the split: the chosen
// thread count, else two tasks as the band models draw with and four for the
// quarter models.
int SplitFreeTasks(const RenderConfig& config, const ModelTraits& traits)
{
    if (config.threads > 0)
        return config.threads;
    return UsesQuarters(traits) ? kQuarterWorkers : kClearTasks;
}

void ClearBuffers(const FrameRecords& f, const ModelTraits& traits)
{
    ScreenBuffers& s = *f.screen;
    const size_t n = size_t(s.W) * size_t(s.H);
    ClearJob job;
    job.blur = ButtonState(*f.buttons, Row::MotionBlur) != State::Off;
    job.frameBuffer = s.FrameBuffer;
    job.W = s.W;
    job.H = s.H;
    if (!job.blur)
        job.Add(s.FrameBuffer, n, kBlack);
    const uint32_t clear = DepthClearWord(traits);
    job.Add(s.ZBuffer, traits.depth == DepthKind::FloatList ? kDepthListLength * n : n, clear);
    if (traits.clearsPhongDepth)
        job.Add(s.PhongDepth, n, clear);
    job.tasks = SplitFreeTasks(*f.config, traits);
    RunWorkers(*f.workers, job.tasks, job);
}

// Steps 6 and 7: positions (the merged object with its own scale) and normals.
// Transforms of one frame, cut into equal slices per task: every point is
// transformed alone, so the slices give the same bits as one pass.
struct TransformJob {
    struct Run {
        const Float3* src;
        Float3* dst;
        size_t count;
        const Mat3* matrix;
    };
    static constexpr int kMaxRuns = 4;
    Run runs[kMaxRuns];
    int runCount = 0;
    int tasks = 1;

    void Add(const Float3* src, Float3* dst, size_t count, const Mat3& matrix)
    {
        if (count != 0)
            runs[runCount++] = Run{src, dst, count, &matrix};
    }

    void operator()(int k) const
    {
        for (int r = 0; r < runCount; ++r) {
            const Run& run = runs[r];
            const size_t from = run.count * size_t(k) / size_t(tasks);
            const size_t to = run.count * size_t(k + 1) / size_t(tasks);
            if (to > from)
                TransformPoints(run.src + from, run.dst + from, to - from, *run.matrix);
        }
    }
};

// Below this many points one thread is quicker than a fork.
constexpr size_t kSplitTransformPoints = 16384;

void TransformMesh(const FrameRecords& f, const ModelTraits& traits)
{
    Mesh& m = *f.mesh;
    const ViewState& v = *f.view;
    const size_t V = size_t(m.VertexCount);
    const size_t merged = size_t(m.MergedVertexCount);
    const size_t own = V - merged;
    // The merged object's matrix is the scaled one scaled again by its own scale.
    Mat3 mergedMatrix = v.ScaledViewMatrix;
    if (merged != 0)
        ScaleMatrix(mergedMatrix, f.edit.mergedScale);
    TransformJob job;
    job.Add(m.Vertices, m.ViewPositions, own, v.ScaledViewMatrix);
    job.Add(m.Vertices + own, m.ViewPositions + own, merged, mergedMatrix);
    job.Add(m.VertexNormals, m.ViewVertexNormals, V, v.ViewMatrix);
    size_t points = 2 * V;
    if (ButtonState(*f.buttons, Row::DrawNormals) == State::NormalsFace) {
        job.Add(m.FaceNormals, m.ViewFaceNormals, size_t(m.FaceCount), v.ViewMatrix);
        points += size_t(m.FaceCount);
    }
    job.tasks = points < kSplitTransformPoints ? 1 : SplitFreeTasks(*f.config, traits);
    RunWorkers(*f.workers, job.tasks, job);
}

// The drag preview: (current - start) added to the x and y of the dragged
// element's vertices, before the centring.
void ApplyDragPreview(const FrameRecords& f)
{
    const FrameEdit& e = f.edit;
    for (int i = 0; i < e.dragVertexCount; ++i) {
        f.mesh->ViewPositions[e.dragVertices[i]].x += e.dragOffset[0];
        f.mesh->ViewPositions[e.dragVertices[i]].y += e.dragOffset[1];
    }
}

// Step 10: the object onto the view centre, the merged object by its handles.
void CentrePositions(const FrameRecords& f)
{
    Mesh& m = *f.mesh;
    const int32_t cx = f.viewCentre[0], cy = f.viewCentre[1];
    const size_t merged = size_t(m.MergedVertexCount);
    const size_t own = size_t(m.VertexCount) - merged;
    AddOffsetXY(m.ViewPositions, own, float(cx), float(cy));
    if (merged != 0) {
        const int32_t* d = f.edit.mergedShift;
        AddOffset(m.ViewPositions + own, merged, float(d[0]), float(d[1]), float(d[2]));
    }
}

void TransformControlPoints(const FrameRecords& f)
{
    const PatchSet& set = *f.patches;
    if (ButtonState(*f.buttons, Row::BezierSurface) == State::BezierOff || set.points == nullptr
        || set.pointCount == 0)
        return;
    assert(set.pointCount <= kMaxControlPoints);
    Float3* out = f.view->ViewControlPoints;
    TransformPoints(set.points, out, set.pointCount, f.view->ScaledViewMatrix);
    AddOffsetXY(out, set.pointCount, float(f.viewCentre[0]), float(f.viewCentre[1]));
}

// With a chosen thread count and enough faces, each region walks only the
// faces (or edges) binned to its rows; model 14's vertices stay on the main
// thread. The bins are kept between frames
// while big enough; without them every region walks every face, which draws
// the same picture.
bool WantsFaceBins(const FrameRecords& f, const ModelTraits& traits)
{
    return BinsFaces(*f.config, traits, f.mesh->FaceCount)
           && ReserveFaceBins(*f.faceBins, *f.platform, std::max(f.mesh->FaceCount, f.mesh->EdgeCount));
}

// The regions of this frame: more than the threads when binned (the pool
// hands them out as threads come free, so rows of unequal work even out);
// without bins every region walks every face, so no more than the threads.
int RegionsOf(const FrameRecords& f, const ModelTraits& traits, bool binned)
{
    if (!binned)
        return DrawingWorkers(traits, *f.config);
    return FaceDrawingRegions(*f.config, traits, f.mesh->FaceCount);
}

// Step 8, model 0: the floor and the shadows, while the positions are still
// around the origin. Each vertex's shadow point is computed once (split over
// the workers, which also compare the Texture with the one the kept floor
// was drawn from), then the face drawing's bands draw their rows' floor and
// shadow. The floor depends only on the view's size and the Texture, so
// while the Texture is unchanged the bands copy it from the kept one instead
// of drawing it.
void DrawFloor(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits)
{
    constexpr int kMaxTasks = FaceBins::kMaxBands;
    // On one thread a single region walks every face: binning them by their
    // shadows' rows would cost more than it saves.
    const bool alone = f.workers->threadCount == 0;
    const bool binned = !alone && WantsFaceBins(f, traits);
    const int n = alone ? 1 : RegionsOf(f, traits, binned), H = f.screen->H;
    assert(n >= 1 && n <= kMaxTasks);
    const int32_t V = f.mesh->VertexCount;
    const bool keeps = FloorFitsInShadowMask(f.screen->W, H);
    const bool compare = keeps && f.screen->FloorKept;
    bool same[kMaxTasks] = {};
    auto points = [&in, &same, compare, n, V](int k) {
        ComputeShadowPoints(in, int32_t(int64_t(V) * k / n), int32_t(int64_t(V) * (k + 1) / n));
        if (compare)
            same[k] = KeptTextureSliceMatches(in, k, n);
    };
    RunWorkers(*f.workers, n, points);
    const bool kept = compare && std::all_of(same, same + n, [](bool b) { return b; });
    const FloorSource source = kept ? FloorSource::Kept : keeps ? FloorSource::DrawAndKeep : FloorSource::Draw;
    if (binned)
        BinFacesByBands(*f.faceBins, *f.mesh, *f.workers, f.config->threads, n, H, true);
    const FaceBins& bins = *f.faceBins;
    bool rowsKept[kMaxTasks] = {};
    auto floor = [&in, &bins, &rowsKept, binned, source, n, H](int k) {
        FrameInputs mine = in;
        if (binned)
            mine.faces = BandFaces(bins, k);
        rowsKept[k] = DrawFloorAndShadowsBand(mine, BandFor(k, n, H), source);
        if (source == FloorSource::DrawAndKeep)
            KeepTextureSlice(in, k, n);
    };
    RunWorkers(*f.workers, n, floor);
    if (source != FloorSource::Kept)
        f.screen->FloorKept =
            source == FloorSource::DrawAndKeep && std::all_of(rowsKept, rowsKept + n, [](bool b) { return b; });
}

// Before step 11 for the models whose walks take per-vertex corner values:
// computed once into the mesh's ViewCorners, split over the workers.
void ComputeCorners(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits)
{
    if (!traits.vertexCorners)
        return;
    const int32_t V = f.mesh->VertexCount;
    const int n = f.config->bandWorkers;
    auto fill = [&in, n, V](int k) {
        ComputeVertexCorners(in, int32_t(int64_t(V) * k / n), int32_t(int64_t(V) * (k + 1) / n));
    };
    RunWorkers(*f.workers, n, fill);
}

// The binned regions in the order they are handed out: the fullest bins
// first, so the long walks start at once and the short ones fill the gaps
// (an object's faces seldom spread evenly over the rows: with the regions
// taken top to bottom, two full ones often fell to one thread at the end).
void FullestRegionsFirst(const FaceBins& bins, int n, int* order)
{
    std::iota(order, order + n, 0);
    std::stable_sort(order, order + n,
                     [&bins](int a, int b) { return BandFaces(bins, a).count > BandFaces(bins, b).count; });
}

// Step 12: the face drawing of the triangle and line models. The models
// that may take one pass over the whole view are drawn by the band workers
// unless told otherwise: every band walks every face or edge whole and
// writes its own rows, which gives the picture of one pass.
void DispatchFaces(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits)
{
    const int W = f.screen->W, H = f.screen->H;
    const bool binned = WantsFaceBins(f, traits);
    const int n = RegionsOf(f, traits, binned);
    const int splits = n / 4;       // the quarter models' row parts
    const FaceBins& bins = *f.faceBins;
    switch (traits.split) {
    case WorkSplit::Bands:
    case WorkSplit::BandsOrWhole:
        if (traits.split == WorkSplit::Bands || !f.config->mainThreadWholeView) {
            if (binned)
                BinFacesByBands(*f.faceBins, *f.mesh, *f.workers, f.config->threads, n, H, false, DrawsEdges(traits),
                                FaceColourMap(in));
            int order[FaceBins::kMaxBands];
            const bool ordered = binned && n <= FaceBins::kMaxBands;
            if (ordered)
                FullestRegionsFirst(bins, n, order);
            auto body = [&in, &bins, &order, binned, ordered, n, H](int k) {
                FrameInputs mine = in;
                if (ordered)
                    k = order[k];
                if (binned)
                    mine.faces = BandFaces(bins, k);
                DrawFacesBand(mine, BandFor(k, n, H));
            };
            RunWorkers(*f.workers, n, body);
        } else {
            DrawFacesMainThread(in);
        }
        break;
    case WorkSplit::MainThread: DrawFacesMainThread(in); break;
    case WorkSplit::Quarters: {
        if (binned)
            BinFacesByQuarterRows(*f.faceBins, *f.mesh, *f.workers, f.config->threads, splits, W, H);
        auto body = [&in, &bins, binned, splits, n, W, H](int k) {
            const ClipRect rect = ClipRectFor(k, n, W, H);
            FrameInputs mine = in;
            if (binned)
                mine.faces = QuarterFaces(bins, k, splits);
            RunDepthPrePassIn(mine, rect);     // each worker's own depths first, then its faces
            DrawFacesQuad(mine, rect);
        };
        RunWorkers(*f.workers, n, body);
        break;
    }
    case WorkSplit::Peel: {
        FrameInputs peel = in;
        if (binned) {
            BinFacesByQuarterRows(*f.faceBins, *f.mesh, *f.workers, f.config->threads, splits, W, H);
            peel.bins = &bins;
        }
        RenderConfig split = *f.config;
        split.quarterRowSplits = splits;
        DrawDepthPeeling(peel, *f.workers, *f.layerPool, *f.platform, split);
        break;
    }
    }
}

// One blurred group of four pixels (16 bytes): avg(avg(below, above),
// avg(left 4, right 4)) - 1 per byte, saturated at 0.
inline I32x4 BlurGroup(I32x4 above, I32x4 below, I32x4 left, I32x4 right, I32x4 ones)
{
    return SubBytesSaturate(AverageBytes(AverageBytes(below, above), AverageBytes(left, right)), ones);
}

} // namespace

void MotionBlur(uint32_t* fb, int W, int H, int passes)
{
    assert(W % kPixelsPerGroup == 0);
    const I32x4 ones = Splat(int32_t(0x01010101));
    const size_t stride = size_t(W);
    for (int pass = 0; pass < passes; ++pass) {
        FillWords(fb, stride, kBlack);
        if (H < 3)
            continue;           // two rows: both are kept rows apart from row 0
        // In memory order: the group to the left (the previous row's last
        // group at a row's start) and the row above already hold this pass's
        // values, so each group feeds the next.
        uint32_t* g = fb + stride;
        uint32_t* const end = fb + size_t(H - 3) * stride;
        I32x4 left = LoadAlignedI(g - kPixelsPerGroup);
        for (; g < end; g += kPixelsPerGroup) {
            const I32x4 above = LoadAlignedI(g - stride);
            const I32x4 below = LoadAlignedI(g + stride);
            const I32x4 right = LoadAlignedI(g + kPixelsPerGroup);
            left = BlurGroup(above, below, left, right, ones);
            StoreAlignedI(g, left);
        }
        FillWords(end, stride, kBlack);
    }
}

bool BinsFaces(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount)
{
    const bool walk = (traits.primitive == Primitive::Faces || DrawsEdges(traits)) && traits.split != WorkSplit::MainThread;
    return config.threads != 0 && config.binnedRegions > 0 && walk && faceCount >= config.binFacesFrom;
}

int FaceDrawingRegions(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount)
{
    if (!BinsFaces(config, traits, faceCount))
        return DrawingWorkers(traits, config);
    constexpr int kQuarters = 4;
    const int r = config.binnedRegions;
    return UsesQuarters(traits) ? kQuarters * ((r + kQuarters - 1) / kQuarters) : r;
}

void DrawFrame(const FrameRecords& f)
{
    Mesh& m = *f.mesh;
    ViewState& v = *f.view;
    const int model = DrawModel(*f.buttons);
    const ModelTraits& traits = TraitsOf(model);
    ClearBuffers(f, traits);
    v.ViewMatrix = TurningMatrix(v);
    v.ScaledViewMatrix = v.ViewMatrix;
    ScaleMatrix(v.ScaledViewMatrix, v.ZoomScale);
    TransformControlPoints(f);

    // An object with nothing to draw gets the cleared picture and the overlays.
    if (m.FaceCount > 0 && m.VertexCount > 0) {
        assert(m.MergedVertexCount >= 0 && m.MergedVertexCount <= m.VertexCount);
        TransformMesh(f, traits);
        const FrameInputs in{&m, f.lights, f.materials, f.screen, model};
        if (traits.floorAndShadow)
            DrawFloor(f, in, traits);
        ApplyDragPreview(f);
        CentrePositions(f);
        ComputeCorners(f, in, traits);
        DispatchFaces(f, in, traits);
    }
    DrawOverlays(f);
}

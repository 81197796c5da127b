// DrawFrame, the per-frame order of everything drawn, and the motion blur.
#include "render/frame.h"

#include "base/button_table.h"
#include "base/simd.h"
#include "base/vec.h"
#include "platform/workers.h"
#include "render/depth_peeling.h"
#include "render/depth_prepass.h"
#include "render/draw_faces.h"
#include "render/face_bins.h"
#include "render/floor_shadow.h"
#include "render/model_traits.h"
#include "render/overlays.h"
#include "render/screen_buffers.h"
#include "render/view_corners.h"
#include "scene/camera.h"
#include "scene/mesh.h"
#include "scene/patch_set.h"
#include "scene/view.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numeric>
#include <thread>

namespace {

constexpr uint32_t kBlack = 0;
constexpr int kPixelsPerGroup = 4;
constexpr int kQuarterRegions = 4;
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

// One blurred group of four pixels (16 bytes): avg(avg(below, above),
// avg(left 4, right 4)) - 1 per byte, saturated at 0.
inline I32x4 BlurGroup(I32x4 above, I32x4 below, I32x4 left, I32x4 right, I32x4 ones)
{
    return SubBytesSaturate(AverageBytes(AverageBytes(below, above), AverageBytes(left, right)), ones);
}

// One row of the smear: `row` and `below` hold the old picture, `above`
// this pass's row above (black when kBlackAbove) and `left` this pass's
// group before the row (the row above's last). Writes `dst`, which may be
// `row` (each group is read as the right neighbour before it is written),
// and returns its last group.
template <bool kBlackAbove = false>
I32x4 BlurRow(uint32_t* dst, const uint32_t* above, const uint32_t* row, const uint32_t* below, I32x4 left,
              int W)
{
    const I32x4 ones = Splat(int32_t(0x01010101));
    auto aboveAt = [above](int x) { return kBlackAbove ? Splat(int32_t(kBlack)) : LoadAlignedI(above + x); };
    int x = 0;
    for (; x + kPixelsPerGroup < W; x += kPixelsPerGroup) {
        left = BlurGroup(aboveAt(x), LoadAlignedI(below + x), left, LoadAlignedI(row + x + kPixelsPerGroup), ones);
        StoreAlignedI(dst + x, left);
    }
    // The last group's right neighbour is the next row's first, still old.
    left = BlurGroup(aboveAt(x), LoadAlignedI(below + x), left, LoadAlignedI(below), ones);
    StoreAlignedI(dst + x, left);
    return left;
}

// The smear as a chain of row chunks, one per task. The in-place pass feeds
// every group into the next, so chunk c > 0 cannot know its first row's
// inputs until chunk c - 1 is done. It smears ahead into `scratch` (the
// ZBuffer, cleared afterwards) from the old picture with black standing in
// for the row above and the group before; once chunk c - 1 is final it
// recomputes its rows in place from the true row above until one equals the
// smear ahead. From there on every input fed forward equals the one the
// smear ahead had, so the rest of the chunk is already right and is copied
// over. The averages shrink a difference row by row, but not always to
// nothing: over a flat old value v both v - 1 and v - 2 repeat themselves
// (v - 1 wins where they meet). Black lies below every true value, so the
// smear ahead settles on v - 2 as a flat region entered from darker pixels
// does, which is what pictures mostly hold; a start from the old row settled
// on v - 1 and left many chunks never agreeing. A chunk that never agrees is
// recomputed whole: still right, only slower. Tasks wait only for lower
// ones, which the pool starts first.
struct BlurChain {
    static constexpr int kMaxChunks = Workers::kMaxThreads + 1;
    uint32_t* fb = nullptr;
    uint32_t* scratch = nullptr;    // at least W x H words
    uint32_t scratchFill = 0;       // what the scratch rows hold afterwards
    int W = 0, H = 0;
    int chunks = 1;
    std::atomic<bool> done[kMaxChunks] = {};

    // Rows 1 .. H - 4 are smeared; chunk c takes [RowOf(c), RowOf(c + 1)).
    int RowOf(int c) const
    {
        const int rows = std::max(H - 4, 0);
        return 1 + int(int64_t(rows) * c / chunks);
    }
    uint32_t* Fb(int y) const { return fb + size_t(y) * size_t(W); }
    uint32_t* Scratch(int y) const { return scratch + size_t(y) * size_t(W); }
    I32x4 LastGroup(const uint32_t* row) const { return LoadAlignedI(row + W - kPixelsPerGroup); }

    void WaitFor(int c) const
    {
        for (int round = 0; !done[c].load(std::memory_order_acquire); ++round) {
            __builtin_ia32_pause();     // the spin-wait hint
            if ((round & 63) == 63)
                std::this_thread::yield();
        }
    }

    void Run(int c)
    {
        const int a = RowOf(c), b = RowOf(c + 1);
        const size_t rowBytes = size_t(W) * sizeof(uint32_t);
        int agreed = b;     // the first row whose smear ahead was right, b if none
        if (c == 0) {
            FillWords(fb, size_t(W), kBlack);
            I32x4 left = LastGroup(fb);
            for (int y = a; y < b; ++y)
                left = BlurRow(Fb(y), Fb(y - 1), Fb(y), Fb(y + 1), left, W);
        } else {
            if (a < b) {
                I32x4 left = BlurRow<true>(Scratch(a), nullptr, Fb(a), Fb(a + 1), Splat(int32_t(kBlack)), W);
                for (int y = a + 1; y < b; ++y)
                    left = BlurRow(Scratch(y), Scratch(y - 1), Fb(y), Fb(y + 1), left, W);
            }
            WaitFor(c - 1);
            for (int y = a; y < b; ++y) {
                BlurRow(Fb(y), Fb(y - 1), Fb(y), Fb(y + 1), LastGroup(Fb(y - 1)), W);
                if (std::memcmp(Fb(y), Scratch(y), rowBytes) == 0) {
                    agreed = y;
                    break;
                }
            }
            // The next chunk starts from this one's last row.
            if (agreed < b - 1)
                std::memcpy(Fb(b - 1), Scratch(b - 1), rowBytes);
        }
        if (c == chunks - 1 && H >= 3)
            FillWords(Fb(H - 3), size_t(W), kBlack);
        done[c].store(true, std::memory_order_release);
        if (c == 0)
            return;
        if (agreed + 1 < b - 1)
            std::memcpy(Fb(agreed + 1), Scratch(agreed + 1), size_t(b - 2 - agreed) * rowBytes);
        FillWords(Scratch(a), size_t(b - a) * size_t(W), scratchFill);
    }
};

// Steps 1 and 2 split over `tasks` pool tasks. With motion blur on and a
// chain, every task smears its chunk of rows and then takes its share of the
// depth runs; with a blur but no chain, task 0 smears the picture alone (the
// fixed counts) and the others share the depth runs; otherwise all tasks
// share every run. Each run is cut at multiples of 16 words so every piece
// stays 16-byte aligned.
struct ClearJob {
    static constexpr int kMaxRuns = 4;
    FillRun runs[kMaxRuns];
    int runCount = 0;
    bool blur = false;
    BlurChain* chain = nullptr;
    uint32_t* frameBuffer = nullptr;
    int W = 0, H = 0;
    int tasks = 1;

    void Add(uint32_t* dst, size_t count, uint32_t value)
    {
        if (count != 0)
            runs[runCount++] = FillRun{dst, count, value};
    }

    void operator()(int k) const
    {
        constexpr size_t kAlignWords = 16;
        int fillers = tasks, slot = k;
        if (chain) {
            chain->Run(k);
        } else if (blur) {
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
    return UsesQuarters(traits) ? kQuarterRegions : kClearTasks;
}

// The smear over `tasks` tasks as a chain in `scratch`; the depth runs not
// used as scratch are added to the job (`depthWords` of `depthFill`).
void AddBlurChain(ClearJob& job, BlurChain& chain, uint32_t* scratch, size_t depthWords, uint32_t depthFill)
{
    chain.fb = job.frameBuffer;
    chain.scratch = scratch;
    chain.scratchFill = depthFill;
    chain.W = job.W;
    chain.H = job.H;
    chain.chunks = job.tasks;
    job.chain = &chain;
    // The chunks after the first use the scratch rows [RowOf(1), RowOf(tasks)).
    const size_t from = size_t(chain.RowOf(1)) * size_t(job.W);
    const size_t to = std::max(size_t(chain.RowOf(job.tasks)) * size_t(job.W), from);
    job.Add(scratch, std::min(from, depthWords), depthFill);
    if (depthWords > to)
        job.Add(scratch + to, depthWords - to, depthFill);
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
    job.tasks = SplitFreeTasks(*f.config, traits);
    if (!job.blur)
        job.Add(s.FrameBuffer, n, kBlack);
    const uint32_t clear = DepthClearWord(traits);
    const size_t depthWords = traits.depth == DepthKind::FloatList ? kDepthListLength * n : n;
    BlurChain chain;
    if (job.blur && f.config->threads > 0 && job.tasks > 1)
        AddBlurChain(job, chain, s.ZBuffer, depthWords, clear);
    else
        job.Add(s.ZBuffer, depthWords, clear);
    if (traits.clearsPhongDepth)
        job.Add(s.PhongDepth, n, clear);
    RunWorkers(*f.workers, job.tasks, job);
}

// Fills `count` words from `dst`, which need not be 16-byte aligned (a
// quarter's columns start at half the view width).
void FillSpanWords(uint32_t* dst, size_t count, uint32_t value)
{
    constexpr uintptr_t kAlignBytes = 16;
    for (; count != 0 && reinterpret_cast<uintptr_t>(dst) % kAlignBytes != 0; --count)
        *dst++ = value;
    FillWords(dst, count, value);
}

// Steps 1 and 2 done by the face drawing's own regions, each clearing its
// rows (or rectangle) just before it draws there: no fork of their own, and
// the words are still in that processor's cache when its faces touch them.
// The regions cover the view once, so every word is cleared as before.
struct RegionClear {
    uint32_t* frameBuffer = nullptr;    // nullptr: the frame cleared everything already
    uint32_t* depth = nullptr;
    uint32_t* phongDepth = nullptr;     // nullptr when the model leaves it
    int W = 0;
    size_t depthWordsPerPixel = 1;
    uint32_t depthFill = 0;

    void Rows(int y0, int y1) const
    {
        if (!frameBuffer || y1 <= y0)
            return;
        const size_t from = size_t(y0) * size_t(W), count = size_t(y1 - y0) * size_t(W);
        FillWords(frameBuffer + from, count, kBlack);
        FillWords(depth + depthWordsPerPixel * from, depthWordsPerPixel * count, depthFill);
        if (phongDepth)
            FillWords(phongDepth + from, count, depthFill);
    }

    void Rect(const ClipRect& r) const
    {
        if (!frameBuffer || r.xend <= r.xstart)
            return;
        const size_t count = size_t(r.xend - r.xstart);
        for (int y = r.ystart; y < r.yend; ++y) {
            const size_t from = size_t(y) * size_t(W) + size_t(r.xstart);
            FillSpanWords(frameBuffer + from, count, kBlack);
            FillSpanWords(depth + depthWordsPerPixel * from, depthWordsPerPixel * count, depthFill);
            if (phongDepth)
                FillSpanWords(phongDepth + from, count, depthFill);
        }
    }
};

// Whether this frame's clears can ride on the face drawing's regions: a
// chosen thread count, no motion blur (it reads the whole old picture), and
// a model drawn by bands or quarters with nothing before its faces.
bool ClearsInRegions(const FrameRecords& f, const ModelTraits& traits)
{
    const Mesh& m = *f.mesh;
    if (f.config->threads <= 0 || m.FaceCount <= 0 || m.VertexCount <= 0 || traits.floorAndShadow)
        return false;
    if (ButtonState(*f.buttons, Row::MotionBlur) != State::Off)
        return false;
    switch (traits.split) {
    case WorkSplit::Bands:
    case WorkSplit::Quarters: return true;
    case WorkSplit::BandsOrWhole: return !f.config->mainThreadWholeView;
    case WorkSplit::MainThread:
    case WorkSplit::Peel: return false;
    }
    return false;
}

RegionClear RegionClearOf(const FrameRecords& f, const ModelTraits& traits)
{
    RegionClear c;
    if (!ClearsInRegions(f, traits))
        return c;
    ScreenBuffers& s = *f.screen;
    c.frameBuffer = s.FrameBuffer;
    c.depth = s.ZBuffer;
    c.phongDepth = traits.clearsPhongDepth ? s.PhongDepth : nullptr;
    c.W = s.W;
    c.depthWordsPerPixel = traits.depth == DepthKind::FloatList ? kDepthListLength : 1;
    c.depthFill = DepthClearWord(traits);
    return c;
}

// Steps 6 and 7: positions (the merged object with its own scale) and normals.
// Transforms of one frame, cut into equal slices per task: every point is
// transformed alone, so the slices give the same bits as one pass.
// The view positions of vertices [from, to) seen by the aimed camera: its
// picture point moved to the view (less the centre, which the frame adds
// as for the turns) and its camera depth in the fillers' range.
void PlaceByCamera(const FrameRecords& f, int32_t from, int32_t to)
{
    const CameraPose& pose = *f.camera;
    const float dx = float(f.cameraOrigin[0] - f.viewCentre[0]), dy = float(f.cameraOrigin[1] - f.viewCentre[1]);
    const Mesh& m = *f.mesh;
    for (int32_t i = from; i < to; ++i) {
        Float3 p;
        ProjectPoint(pose, m.Vertices[i], p);
        m.ViewPositions[i] = {p.x + dx, p.y + dy, (p.z - pose.depthOrigin) * pose.depthScale};
    }
}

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
    if (f.camera)
        PlaceByCamera(f, 0, int32_t(V));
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
        return DrawingRegions(traits, *f.config);
    return FaceDrawingRegions(*f.config, traits, f.mesh->FaceCount);
}

// Step 8, model 0: the floor and the shadows, while the positions are still
// around the origin. Each vertex's shadow point is computed once (split over
// the pool's tasks, which also compare the Texture with the one the kept floor
// was drawn from), the shadows are marked, then the bands draw their rows'
// floor and darken their marked pixels. The floor depends only on the view's
// size and the Texture, so while the Texture is unchanged the bands copy it
// from the kept one instead of drawing it.
void DrawFloor(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits)
{
    constexpr int kMaxTasks = FaceBins::kMaxBands;
    const int W = f.screen->W, H = f.screen->H;
    // On one thread a single region walks every face. On more, each thread
    // marks the shadows of its own range of faces into its own set of marks
    // where they fit; else the faces are binned by their shadows' rows.
    const bool alone = f.workers->threadCount == 0;
    const int sets = alone ? 1 : ShadowMarkSetsFor(W, H, f.workers->threadCount + 1);
    const bool binned = !alone && sets == 1 && WantsFaceBins(f, traits);
    const int n = alone ? 1 : sets > 1 ? FaceDrawingRegions(*f.config, traits, f.mesh->FaceCount) : RegionsOf(f, traits, binned);
    assert(n >= 1 && n <= kMaxTasks);
    const int32_t V = f.mesh->VertexCount, F = f.mesh->FaceCount;
    const bool keeps = FloorFitsInShadowMask(W, H);
    const bool compare = keeps && f.screen->FloorKept;
    bool same[kMaxTasks] = {};
    auto points = [&in, &same, compare, sets, n, V, H](int k) {
        ComputeShadowPoints(in, int32_t(int64_t(V) * k / n), int32_t(int64_t(V) * (k + 1) / n));
        if (sets > 1)
            ClearShadowMarkSets(in, BandFor(k, n, H), sets);
        if (compare)
            same[k] = KeptTextureSliceMatches(in, k, n);
    };
    RunWorkers(*f.workers, n, points);
    const bool kept = compare && std::all_of(same, same + n, [](bool b) { return b; });
    const FloorSource source = kept ? FloorSource::Kept : keeps ? FloorSource::DrawAndKeep : FloorSource::Draw;
    if (sets > 1) {
        auto marks = [&in, sets, F](int k) {
            MarkShadowFacesInSet(in, k, int32_t(int64_t(F) * k / sets), int32_t(int64_t(F) * (k + 1) / sets));
        };
        RunWorkers(*f.workers, sets, marks);
    } else if (binned) {
        BinFacesByBands(*f.faceBins, *f.mesh, *f.workers, f.config->threads, n, H, true);
    }
    const FaceBins& bins = *f.faceBins;
    bool rowsKept[kMaxTasks] = {};
    auto floor = [&in, &bins, &rowsKept, binned, source, sets, n, H](int k) {
        const Band band = BandFor(k, n, H);
        if (sets > 1) {
            rowsKept[k] = DrawFloorBandFromSets(in, band, sets, source);
        } else {
            FrameInputs mine = in;
            if (binned)
                mine.faces = BandFaces(bins, k);
            rowsKept[k] = DrawFloorAndShadowsBand(mine, band, source);
        }
        if (source == FloorSource::DrawAndKeep)
            KeepTextureSlice(in, k, n);
    };
    RunWorkers(*f.workers, n, floor);
    if (source != FloorSource::Kept)
        f.screen->FloorKept =
            source == FloorSource::DrawAndKeep && std::all_of(rowsKept, rowsKept + n, [](bool b) { return b; });
}

// Before step 11 for the models whose walks take per-vertex corner values:
// computed once into the mesh's ViewCorners, split over the pool's tasks.
void ComputeCorners(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits)
{
    if (!traits.vertexCorners)
        return;
    const int32_t V = f.mesh->VertexCount;
    const int n = f.config->bandCount;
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

// Steps 6, 7 and 10 and the corners in one pass over slices of the
// vertices, for the models with nothing drawn between them: each vertex is
// transformed, dragged, centred and given its corner values alone, in the
// order of the separate passes, so the slices give their bits.
struct VertexJob {
    const FrameRecords* f;
    const FrameInputs* in;
    Mat3 mergedMatrix;
    bool faceNormals;
    bool corners;
    int tasks;

    void operator()(int k) const
    {
        Mesh& m = *f->mesh;
        const ViewState& v = *f->view;
        const FrameEdit& e = f->edit;
        const int32_t V = m.VertexCount, own = V - m.MergedVertexCount;
        const int32_t from = int32_t(int64_t(V) * k / tasks), to = int32_t(int64_t(V) * (k + 1) / tasks);
        const int32_t ownTo = std::min(to, own), mergedFrom = std::max(from, own);
        if (ownTo > from)
            TransformPoints(m.Vertices + from, m.ViewPositions + from, size_t(ownTo - from), v.ScaledViewMatrix);
        if (to > mergedFrom)
            TransformPoints(m.Vertices + mergedFrom, m.ViewPositions + mergedFrom, size_t(to - mergedFrom),
                            mergedMatrix);
        if (f->camera)
            PlaceByCamera(*f, from, to);
        if (to > from)
            TransformPoints(m.VertexNormals + from, m.ViewVertexNormals + from, size_t(to - from), v.ViewMatrix);
        if (faceNormals) {
            const int32_t F = m.FaceCount;
            const int32_t f0 = int32_t(int64_t(F) * k / tasks), f1 = int32_t(int64_t(F) * (k + 1) / tasks);
            if (f1 > f0)
                TransformPoints(m.FaceNormals + f0, m.ViewFaceNormals + f0, size_t(f1 - f0), v.ViewMatrix);
        }
        for (int i = 0; i < e.dragVertexCount; ++i) {
            const int32_t d = e.dragVertices[i];
            if (d >= from && d < to) {
                m.ViewPositions[d].x += e.dragOffset[0];
                m.ViewPositions[d].y += e.dragOffset[1];
            }
        }
        if (ownTo > from)
            AddOffsetXY(m.ViewPositions + from, size_t(ownTo - from), float(f->viewCentre[0]),
                        float(f->viewCentre[1]));
        if (to > mergedFrom) {
            const int32_t* d = e.mergedShift;
            AddOffset(m.ViewPositions + mergedFrom, size_t(to - mergedFrom), float(d[0]), float(d[1]), float(d[2]));
        }
        if (corners && to > from)
            ComputeVertexCorners(*in, from, to);
    }
};

// Vertices per task of the fused pass: a fork costs about as much as the
// work on a few dozen vertices.
constexpr int32_t kVerticesPerTask = 256;

void PrepareVertices(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits)
{
    const Mesh& m = *f.mesh;
    VertexJob job{&f, &in, f.view->ScaledViewMatrix,
                  ButtonState(*f.buttons, Row::DrawNormals) == State::NormalsFace, traits.vertexCorners, 1};
    if (m.MergedVertexCount != 0)
        ScaleMatrix(job.mergedMatrix, f.edit.mergedScale);
    job.tasks = std::clamp(m.VertexCount / kVerticesPerTask, 1, SplitFreeTasks(*f.config, traits));
    RunWorkers(*f.workers, job.tasks, job);
}

// Step 12: the face drawing of the triangle and line models. The models
// that may take one pass over the whole view are drawn in bands
// unless told otherwise: every band walks every face or edge whole and
// writes its own rows, which gives the picture of one pass.
void DispatchFaces(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits, const RegionClear& clear)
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
            auto body = [&in, &bins, &clear, &order, binned, ordered, n, H](int k) {
                FrameInputs mine = in;
                if (ordered)
                    k = order[k];
                if (binned)
                    mine.faces = BandFaces(bins, k);
                const Band band = BandFor(k, n, H);
                clear.Rows(band.ystart, band.yend);
                DrawFacesBand(mine, band);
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
        auto body = [&in, &bins, &clear, binned, splits, n, W, H](int k) {
            const ClipRect rect = ClipRectFor(k, n, W, H);
            FrameInputs mine = in;
            if (binned)
                mine.faces = QuarterFaces(bins, k, splits);
            clear.Rect(rect);
            RunDepthPrePassIn(mine, rect);     // each region's own depths first, then its faces
            DrawFacesPerPixel(mine, rect);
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

void MotionBlurOnWorkers(uint32_t* fb, uint32_t* scratch, uint32_t scratchFill, int W, int H, Workers& workers,
                         int tasks)
{
    assert(W % kPixelsPerGroup == 0 && tasks >= 1 && tasks <= BlurChain::kMaxChunks);
    ClearJob job;
    job.blur = true;
    job.frameBuffer = fb;
    job.W = W;
    job.H = H;
    job.tasks = tasks;
    BlurChain chain;
    AddBlurChain(job, chain, scratch, size_t(W) * size_t(H), scratchFill);
    RunWorkers(workers, tasks, job);
}

bool BinsFaces(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount)
{
    const bool walk = (traits.primitive == Primitive::Faces || DrawsEdges(traits)) && traits.split != WorkSplit::MainThread;
    return config.threads != 0 && config.binnedRegions > 0 && walk && faceCount >= config.binFacesFrom;
}

int FaceDrawingRegions(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount)
{
    if (!BinsFaces(config, traits, faceCount))
        return DrawingRegions(traits, config);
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
    const RegionClear regionClear = RegionClearOf(f, traits);
    if (!regionClear.frameBuffer)
        ClearBuffers(f, traits);
    if (f.camera) {
        // The camera's own turn for the normals; its positions are placed by PlaceByCamera.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                v.ViewMatrix.m[3 * j + i] = f.camera->normals[i][j];
                v.ScaledViewMatrix.m[3 * j + i] = f.camera->linear[i][j];
            }
    } else {
        v.ViewMatrix = TurningMatrix(v);
        v.ScaledViewMatrix = v.ViewMatrix;
        ScaleMatrix(v.ScaledViewMatrix, v.ZoomScale);
    }
    TransformControlPoints(f);

    // An object with nothing to draw gets the cleared picture and the overlays.
    if (m.FaceCount > 0 && m.VertexCount > 0) {
        assert(m.MergedVertexCount >= 0 && m.MergedVertexCount <= m.VertexCount);
        const FrameInputs in{&m, f.lights, f.materials, f.screen, model};
        if (traits.floorAndShadow) {
            TransformMesh(f, traits);
            DrawFloor(f, in, traits);
            ApplyDragPreview(f);
            CentrePositions(f);
            ComputeCorners(f, in, traits);
        } else {
            PrepareVertices(f, in, traits);
        }
        DispatchFaces(f, in, traits, regionClear);
    }
    DrawOverlays(f);
}

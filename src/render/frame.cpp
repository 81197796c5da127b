// RenderFrame, the per-frame order of everything drawn, and the motion blur.
#include "render/frame.h"

#include "modelling/merge_editor.h"
#include "modelling/mesh_edit.h"
#include "platform/workers.h"
#include "raster/simd.h"
#include "render/depth_peeling.h"
#include "render/depth_prepass.h"
#include "render/draw_faces.h"
#include "render/floor_shadow.h"
#include "render/overlays.h"
#include "render/vertex_corners.h"
#include "scene/vec.h"
#include "shell/program.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kBlack = 0;
constexpr int kPixelsPerGroup = 4;
constexpr int kQuarterWorkers = 4;
constexpr int kClearTasks = 2;

// Models with a float depth per pixel; the others keep a signed 32-bit integer.
bool UsesFloatDepth(int model) { return model == 9 || model == 10 || model >= 13; }

bool IsBandModel(int model) { return model <= 8; }
bool IsMainThreadModel(int model) { return model >= 9 && model <= 14; }
// The main-thread models drawn by the band workers instead: every band walks
// every face or edge whole and writes its own rows, which gives the picture
// of one pass over the whole view.
bool IsBandedMainThreadModel(int model) { return model >= 9 && model <= 13; }
bool IsQuarterModel(int model) { return model >= 15 && model <= 19; }
constexpr int kShadowModel = 0;
constexpr int kPhongModel = 15;
constexpr int kDepthListModel = 19;
constexpr int kPeelModel = 20;

uint32_t DepthClearWord(int model)
{
    if (!UsesFloatDepth(model))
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
int SplitFreeTasks(const RenderConfig& config, int model)
{
    if (config.threads > 0)
        return config.threads;
    return model >= kPhongModel ? kQuarterWorkers : kClearTasks;
}

void ClearBuffers(Program& p, int model)
{
    ScreenBuffers& s = p.screen;
    const size_t n = size_t(s.W) * size_t(s.H);
    ClearJob job;
    job.blur = ButtonState(p.panel.buttons, Row::MotionBlur) != State::Off;
    job.frameBuffer = s.FrameBuffer;
    job.W = s.W;
    job.H = s.H;
    if (!job.blur)
        job.Add(s.FrameBuffer, n, kBlack);
    const uint32_t clear = DepthClearWord(model);
    job.Add(s.ZBuffer, model == kDepthListModel ? 4 * n : n, clear);
    if (model == kPhongModel)
        job.Add(s.PhongDepth, n, clear);
    job.tasks = SplitFreeTasks(p.renderConfig, model);
    RunWorkers(p.workers, job.tasks, job);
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

void TransformMesh(Program& p, int model)
{
    Mesh& m = p.mesh;
    ViewState& v = p.view;
    const size_t V = size_t(m.VertexCount);
    const size_t merged = size_t(m.MergedVertexCount);
    const size_t own = V - merged;
    // The merged object's matrix is the scaled one scaled again; it stays in
    // ScaledViewMatrix until the next frame.
    const Mat3 ownMatrix = v.ScaledViewMatrix;
    if (merged != 0) {
        ScaleMatrix(v.ScaledViewMatrix, MergedScale(p.merge));
    }
    TransformJob job;
    job.Add(m.Vertices, m.ViewPositions, own, ownMatrix);
    job.Add(m.Vertices + own, m.ViewPositions + own, merged, v.ScaledViewMatrix);
    job.Add(m.VertexNormals, m.ViewVertexNormals, V, v.ViewMatrix);
    size_t points = 2 * V;
    if (ButtonState(p.panel.buttons, Row::DrawNormals) == State::NormalsFace) {
        job.Add(m.FaceNormals, m.ViewFaceNormals, size_t(m.FaceCount), v.ViewMatrix);
        points += size_t(m.FaceCount);
    }
    job.tasks = points < kSplitTransformPoints ? 1 : SplitFreeTasks(p.renderConfig, model);
    RunWorkers(p.workers, job.tasks, job);
}

// Step 10: the object onto the view centre, the merged object by its handles.
void CentrePositions(Program& p)
{
    Mesh& m = p.mesh;
    const int32_t cx = p.layout.ViewCentre[0], cy = p.layout.ViewCentre[1];
    const size_t merged = size_t(m.MergedVertexCount);
    const size_t own = size_t(m.VertexCount) - merged;
    AddOffsetXY(m.ViewPositions, own, float(cx), float(cy));
    if (merged != 0) {
        const MergedShift d = MergedShiftOf(p.merge, cx, cy);
        AddOffset(m.ViewPositions + own, merged, float(d.x), float(d.y), float(d.z));
    }
}

void TransformControlPoints(Program& p)
{
    const PatchSet& set = p.bezier.current;
    if (ButtonState(p.panel.buttons, Row::BezierSurface) == State::BezierOff || set.points == nullptr
        || set.pointCount == 0)
        return;
    assert(set.pointCount <= kMaxControlPoints);
    Float3* out = p.view.ViewControlPoints;
    TransformPoints(set.points, out, set.pointCount, p.view.ScaledViewMatrix);
    AddOffsetXY(out, set.pointCount, float(p.layout.ViewCentre[0]), float(p.layout.ViewCentre[1]));
}

// Step 8, model 0: the floor and the shadows, while the positions are still
// around the origin. Each vertex's shadow point is computed once (split over
// the workers), then the face drawing's bands draw their rows' floor and
// shadow.
void DrawFloor(Program& p, const FrameInputs& in)
{
    const int n = p.renderConfig.bandWorkers, H = p.screen.H;
    const int32_t V = p.mesh.VertexCount;
    auto points = [&in, n, V](int k) {
        ComputeShadowPoints(in, int32_t(int64_t(V) * k / n), int32_t(int64_t(V) * (k + 1) / n));
    };
    RunWorkers(p.workers, n, points);
    auto floor = [&in, n, H](int k) { DrawFloorAndShadowsBand(in, BandFor(k, n, H)); };
    RunWorkers(p.workers, n, floor);
}

// Before step 11 for the models whose walks take per-vertex corner values
// (all but 14): computed once into the mesh's ViewCorners, split
// over the workers.
void ComputeCorners(Program& p, const FrameInputs& in)
{
    const int model = in.drawModel;
    if (!(IsBandModel(model) || IsBandedMainThreadModel(model) || model >= kPhongModel))
        return;
    const int32_t V = p.mesh.VertexCount;
    const int n = p.renderConfig.bandWorkers;
    auto fill = [&in, n, V](int k) {
        ComputeVertexCorners(in, int32_t(int64_t(V) * k / n), int32_t(int64_t(V) * (k + 1) / n));
    };
    RunWorkers(p.workers, n, fill);
}

// Step 12: the face drawing of the triangle and line models.
void DispatchFaces(Program& p, const FrameInputs& in, int model)
{
    const int W = p.screen.W, H = p.screen.H;
    const bool banded = IsBandModel(model) || (IsBandedMainThreadModel(model) && !p.renderConfig.mainThreadWholeView);
    if (banded) {
        const int n = p.renderConfig.bandWorkers;
        auto body = [&in, n, H](int k) { DrawFacesBand(in, BandFor(k, n, H)); };
        RunWorkers(p.workers, n, body);
    } else if (IsMainThreadModel(model)) {
        DrawFacesMainThread(in);
    } else if (IsQuarterModel(model)) {
        const int n = kQuarterWorkers * p.renderConfig.quarterRowSplits;
        auto body = [&in, n, W, H](int k) {
            const ClipRect rect = ClipRectFor(k, n, W, H);
            RunDepthPrePassIn(in, rect);     // models 17 to 19: each worker's own depths, then its faces
            DrawFacesQuad(in, rect);
        };
        RunWorkers(p.workers, n, body);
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

void RenderFrame(Program& p)
{
    Mesh& m = p.mesh;
    ViewState& v = p.view;
    const int model = DrawModel(p.panel.buttons);
    ClearBuffers(p, model);
    v.ViewMatrix = TurningMatrix(v);
    v.ScaledViewMatrix = v.ViewMatrix;
    ScaleMatrix(v.ScaledViewMatrix, v.ZoomScale);
    TransformControlPoints(p);

    // An object with nothing to draw gets the cleared picture and the overlays.
    if (m.FaceCount > 0 && m.VertexCount > 0) {
        assert(m.MergedVertexCount >= 0 && m.MergedVertexCount <= m.VertexCount);
        TransformMesh(p, model);
        const FrameInputs in{&m, &p.lights, &p.materials, &p.screen, model};
        if (model == kShadowModel)
            DrawFloor(p, in);
        ApplyDragPreview(p);
        CentrePositions(p);
        ComputeCorners(p, in);
        if (model == kPeelModel)
            DrawDepthPeeling(in, p.workers, p.layerPool, *p.platform, p.renderConfig);
        DispatchFaces(p, in, model);
    }
    DrawOverlays(p);
}

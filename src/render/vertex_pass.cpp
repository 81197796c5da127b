// The vertex steps of the frame, each written once for a slice of vertices.
#include "render/vertex_pass.h"

#include "base/button_table.h"
#include "base/vec.h"
#include "platform/workers.h"
#include "render/floor_shadow.h"
#include "render/frame_records.h"
#include "render/model_traits.h"
#include "render/view_corners.h"
#include "scene/camera.h"
#include "scene/mesh.h"
#include "scene/patch_set.h"
#include "scene/view.h"

#include <algorithm>
#include <iterator>
#include <cassert>

namespace {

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

// The view positions of vertices [from, to) seen by the aimed camera: its
// picture point moved to the view (less the centre, which the placing adds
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

// Beyond this a position is off every view (and a NaN fails the test).
constexpr float kPlacedLimit = 1.0e7f;

ViewBox BoxOf(const Float3* p, size_t count)
{
    ViewBox b{kPlacedLimit, kPlacedLimit, -kPlacedLimit, -kPlacedLimit, true};
    for (size_t i = 0; i < count; ++i) {
        const float x = p[i].x, y = p[i].y;
        if (!(x >= -kPlacedLimit && x <= kPlacedLimit && y >= -kPlacedLimit && y <= kPlacedLimit))
            b.bounded = false;
        b.x0 = x < b.x0 ? x : b.x0;
        b.x1 = x > b.x1 ? x : b.x1;
        b.y0 = y < b.y0 ? y : b.y0;
        b.y1 = y > b.y1 ? y : b.y1;
    }
    return b;
}

// Which steps a pass runs on its slices.
enum VertexStep : unsigned {
    kTransform = 1u,    // steps 6 and 7: positions (the merged object with its own scale) and normals
    kPlace = 2u,        // the drag preview, then step 10: onto the view centre, the merged object by its handles
    kCorners = 4u,      // the corner values of the centred positions
    kShadows = 8u,      // model 0's shadow points of the centred positions
};

// One pass of the steps over `tasks` slices of the vertices (and of the
// faces, for their normals); task k takes slice k.
struct VertexSteps {
    const FrameRecords* f;
    const FrameInputs* in;
    Mat3 mergedMatrix;      // the scaled view matrix scaled again by the merged object's own scale
    bool faceNormals;       // "draw normals" shows the face normals
    unsigned steps;
    int tasks;
    ViewBox* boxes = nullptr;   // with it, boxes[k]: the range of slice k's placed positions

    void operator()(int k) const
    {
        Mesh& m = *f->mesh;
        const int32_t V = m.VertexCount, own = V - m.MergedVertexCount;
        const int32_t from = int32_t(int64_t(V) * k / tasks), to = int32_t(int64_t(V) * (k + 1) / tasks);
        const int32_t ownTo = std::min(to, own), mergedFrom = std::max(from, own);
        if (steps & kTransform) {
            const ViewState& v = *f->view;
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
        }
        if ((steps & kShadows) && to > from)
            ComputeShadowPoints(*in, from, to);
        if (steps & kPlace) {
            // The drag preview: (current - start) added to the x and y of the
            // dragged element's vertices, before the centring.
            const FrameEdit& e = f->edit;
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
                AddOffset(m.ViewPositions + mergedFrom, size_t(to - mergedFrom), float(d[0]), float(d[1]),
                          float(d[2]));
            }
        }
        if ((steps & kCorners) && to > from)
            ComputeVertexCorners(*in, from, to);
        if (boxes)
            boxes[k] = BoxOf(m.ViewPositions + from, from < to ? size_t(to - from) : 0);
    }
};

VertexSteps StepsOf(const FrameRecords& f, const FrameInputs* in, const ModelTraits& traits, unsigned steps)
{
    VertexSteps job{&f, in, f.view->ScaledViewMatrix, ButtonState(*f.buttons, Row::DrawNormals) == State::NormalsFace,
                    steps, 1};
    if (!traits.vertexCorners)
        job.steps &= ~unsigned(kCorners);
    if (f.mesh->MergedVertexCount != 0)
        ScaleMatrix(job.mergedMatrix, f.edit.mergedScale);
    return job;
}

ViewBox JoinBoxes(const ViewBox* boxes, int count)
{
    ViewBox all = boxes[0];
    for (int k = 1; k < count; ++k) {
        all.bounded = all.bounded && boxes[k].bounded;
        all.x0 = std::min(all.x0, boxes[k].x0);
        all.y0 = std::min(all.y0, boxes[k].y0);
        all.x1 = std::max(all.x1, boxes[k].x1);
        all.y1 = std::max(all.y1, boxes[k].y1);
    }
    return all;
}

// Vertices per task of the whole pass: a fork costs about as much as the
// work on a few dozen vertices.
constexpr int32_t kVerticesPerTask = 256;

// With a chosen count, a few slices per thread, handed out as threads come
// free: one slice per thread left the pass waiting for a thread that woke
// late or was held up.
constexpr int kSlicesPerThread = 4;

// The slices of a pass over `vertices` vertices.
int SliceCount(const RenderConfig& config, const ModelTraits& traits, int32_t vertices)
{
    const int threads = SplitFreeTasks(config, traits);
    const int most = config.threads > 0 ? kSlicesPerThread * threads : threads;
    return std::clamp(vertices / kVerticesPerTask, 1, std::min(most, Workers::kMaxThreads + 1));
}

// Below this many points the transforms alone are quicker on one thread
// than forked.
constexpr size_t kSplitTransformPoints = 16384;

} // namespace

ViewBox PrepareVertices(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits)
{
    VertexSteps job = StepsOf(f, &in, traits, kTransform | kPlace | kCorners);
    ViewBox boxes[Workers::kMaxThreads + 1];
    job.tasks = std::min(SliceCount(*f.config, traits, f.mesh->VertexCount), int(std::size(boxes)));
    job.boxes = boxes;
    RunWorkersOwnFirst(*f.workers, job.tasks, job);     // a thread's slices stay in its cache
    return JoinBoxes(boxes, job.tasks);
}

void TransformVertices(const FrameRecords& f, const ModelTraits& traits, const FrameInputs* shadows)
{
    VertexSteps job = StepsOf(f, shadows, traits, shadows ? kTransform | kShadows : kTransform);
    const Mesh& m = *f.mesh;
    const size_t points = 2 * size_t(m.VertexCount) + (job.faceNormals ? size_t(m.FaceCount) : 0);
    job.tasks = points < kSplitTransformPoints ? 1 : SliceCount(*f.config, traits, m.VertexCount);
    RunWorkers(*f.workers, job.tasks, job);
}

ViewBox PlaceVertices(const FrameRecords& f, const FrameInputs& in, const ModelTraits& traits)
{
    VertexSteps job = StepsOf(f, &in, traits, kPlace | kCorners);
    ViewBox boxes[Workers::kMaxThreads + 1];
    job.tasks = std::min(SliceCount(*f.config, traits, f.mesh->VertexCount), int(std::size(boxes)));
    job.boxes = boxes;
    RunWorkers(*f.workers, job.tasks, job);
    return JoinBoxes(boxes, job.tasks);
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

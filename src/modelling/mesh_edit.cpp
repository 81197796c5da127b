// Mesh editing: edit markers, picking, the drag preview and the commit of a
// drag back into object space (also for the long pipe's control points).
#include "modelling/mesh_edit.h"

#include "modelling/pipe.h"
#include "raster/simd.h"
#include "render/lines.h"
#include "scene/vec.h"
#include "shell/program.h"

#include <cmath>

namespace {

constexpr int kMarkerMargin = 4;        // vertex and face markers at 4 < x < W - 4
constexpr int kMarkerHalf = 3;          // a marker covers x - 3 .. x + 2
constexpr int kMarkerSize = 6;

bool PipeEditing(const Program& p) { return ButtonState(p.panel.buttons, Row::LongPipe) == State::PipeEdit; }

bool InView(const Program& p, int x, int y) { return 0 <= x && x < p.screen.W && 0 <= y && y < p.screen.H; }

// The id under a view point; points outside the view see nothing.
uint32_t PickAt(const Program& p, int x, int y)
{
    return InView(p, x, y) ? p.screen.PickBuffer[size_t(y) * size_t(p.screen.W) + size_t(x)] : 0;
}

bool IsFinite(Float3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The distinct vertices of the selected mesh element (a face naming one
// vertex twice moves it once). Ids beyond the counts select nothing.
int SelectedVertices(const Program& p, int32_t out[3])
{
    const Mesh& m = p.mesh;
    const EditSelection& s = p.edit;
    int n = 0;
    auto add = [&](int32_t v) {
        if (v < 0 || v >= m.VertexCount)
            return;
        for (int i = 0; i < n; ++i)
            if (out[i] == v)
                return;
        out[n++] = v;
    };
    if (s.vertex > 0 && s.vertex <= m.VertexCount) {
        add(s.vertex - 1);
    } else if (s.face > 0 && s.face <= m.FaceCount) {
        const Face f = m.Faces[s.face - 1];
        add(f.i0);
        add(f.i1);
        add(f.i2);
    } else if (s.edge > 0 && s.edge <= m.EdgeCount) {
        const Edge e = m.Edges[s.edge - 1];
        add(e.a);
        add(e.b);
    }
    return n;
}

void FillMarker(Program& p, float fx, float fy, uint32_t id)
{
    const int W = p.screen.W, H = p.screen.H;
    const int x = RoundToInt(fx), y = RoundToInt(fy);
    if (!(kMarkerMargin < x && x < W - kMarkerMargin && kMarkerMargin < y && y < H - kMarkerMargin))
        return;
    for (int r = 0; r < kMarkerSize; ++r) {
        const size_t row = size_t(y - kMarkerHalf + r) * size_t(W);
        for (int c = 0; c < kMarkerSize; ++c) {
            p.screen.FrameBuffer[row + size_t(x - kMarkerHalf + c)] = kHandleYellow;
            p.screen.PickBuffer[row + size_t(x - kMarkerHalf + c)] = id;
        }
    }
}

void CommitPipePoint(Program& p)
{
    PipeState& pipe = p.pipe;
    const int k = p.edit.vertex - 1;
    if (k < 0 || k >= PipeControlPointCount(pipe))
        return;
    Mat3 inverse;
    if (!Mat3Inverse(p.view.ScaledViewMatrix, inverse))
        return;
    const Float3 view = pipe.PipeViewControlPoints[k];
    const Float3 centred = {view.x - float(p.layout.ViewCentre[0]), view.y - float(p.layout.ViewCentre[1]), view.z};
    Float3 object;
    TransformPoints(&centred, &object, 1, inverse);
    if (IsFinite(object))
        pipe.PipeControlPoints[k] = object;
}

void CommitMeshElement(Program& p)
{
    int32_t vertices[3];
    const int count = SelectedVertices(p, vertices);
    if (count == 0)
        return;
    Mesh& m = p.mesh;
    // The matrices the last frame placed the vertices with: the turn times the
    // zoom, and for the merged object that times handle 3 / 200.
    Mat3 main = p.view.ViewMatrix;
    ScaleMatrix(main, p.view.ZoomScale);
    Mat3 merged = main;
    ScaleMatrix(merged, MergedScale(p.merge));
    const int32_t cx = p.layout.ViewCentre[0], cy = p.layout.ViewCentre[1];
    const Float3 mainShift = {float(cx), float(cy), 0.f};
    const MergedShift d = MergedShiftOf(p.merge, cx, cy);
    const Float3 mergedShift = {float(d.x), float(d.y), float(d.z)};
    const int32_t firstMerged = m.VertexCount - m.MergedVertexCount;

    Mat3 inverseMain, inverseMerged;
    bool haveMain = false, haveMerged = false, needMain = false, needMerged = false;
    for (int i = 0; i < count; ++i)
        (vertices[i] >= firstMerged ? needMerged : needMain) = true;
    if (needMain)
        haveMain = Mat3Inverse(main, inverseMain);
    if (needMerged)
        haveMerged = Mat3Inverse(merged, inverseMerged);
    // A matrix without an inverse (a zoom of 0) keeps the element where it was.
    if ((needMain && !haveMain) || (needMerged && !haveMerged))
        return;

    Float3 result[3];
    for (int i = 0; i < count; ++i) {
        const int32_t v = vertices[i];
        const bool isMerged = v >= firstMerged;
        const Float3 q = Vec3Sub(m.ViewPositions[v], isMerged ? mergedShift : mainShift);
        TransformPoints(&q, &result[i], 1, isMerged ? inverseMerged : inverseMain);
        if (!IsFinite(result[i]))
            return;
    }
    for (int i = 0; i < count; ++i)
        m.Vertices[vertices[i]] = result[i];
}

} // namespace

void DrawEditMarkers(Program& p)
{
    const Mesh& m = p.mesh;
    const Float3* vp = m.ViewPositions;
    switch (ButtonState(p.panel.buttons, Row::EditMesh)) {
    case State::EditVertex:
        for (int32_t k = 0; k < m.VertexCount; ++k)
            FillMarker(p, vp[k].x, vp[k].y, uint32_t(k) + 1);
        break;
    case State::EditFace:
        for (int32_t f = 0; f < m.FaceCount; ++f) {
            const Float3 a = vp[m.Faces[f].i0], b = vp[m.Faces[f].i1], c = vp[m.Faces[f].i2];
            FillMarker(p, ((a.x + b.x) + c.x) / 3.f, ((a.y + b.y) + c.y) / 3.f, uint32_t(f) + 1);
        }
        break;
    case State::EditEdge: {
        const int W = p.screen.W, H = p.screen.H;
        for (int32_t e = 0; e < m.EdgeCount; ++e) {
            const Float3 a = vp[m.Edges[e].a], b = vp[m.Edges[e].b];
            DrawHandle((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, uint32_t(e) + 1, W - kMarkerMargin, H - kMarkerMargin,
                       p.screen.FrameBuffer, p.screen.PickBuffer, W);
        }
        break;
    }
    default: break;
    }
}

void PickElement(Program& p, int16_t vx, int16_t vy)
{
    const uint32_t id = PickAt(p, vx, vy);
    if (id == 0 || id == kCorner1HandleId || id == kCorner2HandleId)
        return;
    EditSelection picked;
    if (PipeEditing(p)) {
        if (id > uint32_t(PipeControlPointCount(p.pipe)))
            return;
        picked.vertex = int32_t(id);
    } else {
        const Mesh& m = p.mesh;
        switch (ButtonState(p.panel.buttons, Row::EditMesh)) {
        case State::EditVertex:
            if (id > uint32_t(m.VertexCount))
                return;
            picked.vertex = int32_t(id);
            break;
        case State::EditFace:
            if (id > uint32_t(m.FaceCount))
                return;
            picked.face = int32_t(id);
            break;
        case State::EditEdge:
            if (id > uint32_t(m.EdgeCount))
                return;
            picked.edge = int32_t(id);
            break;
        default: return;
        }
    }
    picked.dragStart[0] = picked.dragCurrent[0] = vx;
    picked.dragStart[1] = picked.dragCurrent[1] = vy;
    p.edit = picked;
}

void CommitDrag(Program& p, int16_t vx, int16_t vy)
{
    if (!HasSelection(p.edit) || PickAt(p, vx, vy) == 0)
        return;
    if (PipeEditing(p))
        CommitPipePoint(p);
    else
        CommitMeshElement(p);
}

void ApplyDragPreview(Program& p)
{
    if (!HasSelection(p.edit) || PipeEditing(p))
        return;
    int32_t vertices[3];
    const int count = SelectedVertices(p, vertices);
    const float dx = float(p.edit.dragCurrent[0] - p.edit.dragStart[0]);
    const float dy = float(p.edit.dragCurrent[1] - p.edit.dragStart[1]);
    for (int i = 0; i < count; ++i) {
        p.mesh.ViewPositions[vertices[i]].x += dx;
        p.mesh.ViewPositions[vertices[i]].y += dy;
    }
}

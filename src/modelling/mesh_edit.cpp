// Mesh editing: picking and the commit of a drag back into object space
// (also for the long pipe's control points).

#include "modelling/mesh_edit.h"

#include "base/button_table.h"
#include "base/vec.h"
#include "modelling/edit_state.h"
#include "modelling/merge_editor.h"
#include "modelling/pipe.h"
#include "scene/mesh.h"
#include "scene/view.h"

#include <cmath>

namespace {

bool IsFinite(Float3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Undoes the view placement for one control point: subtract the view centre from x and y, then
// apply the inverse of the scaled view matrix. The point stays unchanged if there is no inverse or
// the result isn't finite.
void CommitPipePoint(const EditSelection& edit, PipeState& pipe, const ViewState& view, const int32_t centre[2])
{
    // An empty selection (vertex 0) becomes -1 here and is rejected by the next test.
    const int k = edit.vertex - 1;
    if (k < 0 || k >= PipeControlPointCount(pipe))
        return;
    Mat3 inverse;
    if (!Mat3Inverse(view.ScaledViewMatrix, inverse))
        return;
    const Float3 at = pipe.PipeViewControlPoints[k];
    const Float3 centred = {at.x - float(centre[0]), at.y - float(centre[1]), at.z};
    Float3 object;
    TransformPoints(&centred, &object, 1, inverse);
    if (IsFinite(object))
        pipe.PipeControlPoints[k] = object;
}

void CommitMeshElement(const EditSelection& edit, Mesh& m, const ViewState& view, const int32_t centre[2],
                       const MergeEditor& editor)
{
    int32_t vertices[3];
    const int count = SelectedVertices(m, edit, vertices);
    if (count == 0)
        return;
    // The matrices the last frame placed the vertices with: the turn times the
    // zoom, and for the merged object that times its own scale.
    Mat3 main = view.ViewMatrix;
    ScaleMatrix(main, view.ZoomScale);
    Mat3 merged = main;
    ScaleMatrix(merged, MergedScale(editor));
    const Float3 mainShift = {float(centre[0]), float(centre[1]), 0.f};
    const MergedShift d = MergedShiftOf(editor, centre[0], centre[1]);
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

// Turns the 1-based picked id into up to three distinct 0-based vertex indices and returns how
// many. An id beyond the mesh's current count gives 0, which makes CommitMeshElement do nothing.
int SelectedVertices(const Mesh& m, const EditSelection& s, int32_t out[3])
{
    int n = 0;
    auto add = [&](int32_t v) {
        if (v < 0 || v >= m.VertexCount)
            return;
        // Repeated corners are kept once: a face (4, 4, 7) yields 4 and 7.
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

// The new selection is built aside and copied to `edit` only at the end, so a rejected id leaves
// the earlier selection and its drag coordinates untouched.
void PickEditElement(EditSelection& edit, uint32_t id, const Mesh& m, uint8_t editMode, const PipeState* editedPipe,
                     int16_t vx, int16_t vy)
{
    // The corner handles' ids are refused before any count is consulted, so they can't be mistaken
    // for an element of a large mesh.
    if (id == 0 || id == kCorner1HandleId || id == kCorner2HandleId)
        return;
    // Starting from an empty selection keeps at most one id non-zero, whatever was picked before.
    EditSelection picked;
    // An edited pipe takes precedence over editMode, and its control point's id goes into
    // `vertex`, where CommitPipePoint reads it.
    if (editedPipe) {
        if (id > uint32_t(PipeControlPointCount(*editedPipe)))
            return;
        picked.vertex = int32_t(id);
    } else {
        switch (editMode) {
        case State::EditVertex:
            // Ids are 1-based, so an id equal to the count is the last valid element.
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
    // Start and current coincide, so the drag begins with zero length.
    picked.dragStart[0] = picked.dragCurrent[0] = vx;
    picked.dragStart[1] = picked.dragCurrent[1] = vy;
    edit = picked;
}

void CommitDraggedElement(const EditSelection& edit, Mesh& mesh, PipeState* editedPipe, const ViewState& view,
                          const int32_t viewCentre[2], const MergeEditor& merged)
{
    if (editedPipe)
        CommitPipePoint(edit, *editedPipe, view, viewCentre);
    else
        CommitMeshElement(edit, mesh, view, viewCentre, merged);
}

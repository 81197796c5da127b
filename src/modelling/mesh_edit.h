// Interactive editing of vertices, faces and edges (and the pipe's points):
// the pick and the commit of a drag back into object space. The markers and
// the PickBuffer they fill are drawn by render/edit_markers.h.
#pragma once

#include <cstdint>

struct EditSelection;
struct MergeEditor;
struct Mesh;
struct PipeState;
struct ViewState;

// The distinct vertices of the selected mesh element (a face naming one
// vertex twice gives it once); ids beyond the counts select nothing.
// Returns how many were written to `out`.
int SelectedVertices(const Mesh& mesh, const EditSelection& selection, int32_t out[3]);

// Selects what `id` names at view position (vx, vy): a mesh element by
// `editMode`, or a control point of `editedPipe` when the pipe is edited (not
// null). Ids of nothing, of the texture-area handles or beyond the counts
// leave `edit` as it was.
void PickEditElement(EditSelection& edit, uint32_t id, const Mesh& mesh, uint8_t editMode,
                     const PipeState* editedPipe, int16_t vx, int16_t vy);

// Carries the dragged element back into object space: a control point of
// `editedPipe` through the inverse of the view's scaled matrix, or the mesh
// element's vertices through the inverse of the matrices the last frame
// placed them with (the merged object's from the handles of `merged`).
void CommitDraggedElement(const EditSelection& edit, Mesh& mesh, PipeState* editedPipe, const ViewState& view,
                          const int32_t viewCentre[2], const MergeEditor& merged);

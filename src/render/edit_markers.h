// The editors' marks over the view: the mesh editor's element markers, the
// long pipe's curve editor, and the pick ids they leave in the PickBuffer.
#pragma once

#include "base/types.h"

#include <cstdint>

struct Mesh;
struct ScreenBuffers;

// Markers and pick ids of the elements of "edit mesh." mode `editMode`,
// drawn over the frame (the PickBuffer was just cleared).
void DrawMeshMarkers(const Mesh& mesh, uint8_t editMode, ScreenBuffers& screen);

// The PickBuffer id under view point (x, y); points outside the view see 0.
uint32_t PickedId(const ScreenBuffers& screen, int x, int y);

// What the curve editor shows, in view coordinates: the curve's samples and
// the control points (point k has pick id k + 1).
struct PipeEditPicture {
    const Float3* curve;
    int32_t curveCount;
    const Float3* controlPoints;
    int controlCount;
};

// The curve editor's frame (instead of the 3D view): black, the samples in
// white, the control polygon in green and the points' markers with their
// pick ids in a cleared PickBuffer.
void DrawPipeEditor(const PipeEditPicture& picture, ScreenBuffers& screen);

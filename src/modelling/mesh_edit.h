// Interactive editing of vertices, faces and edges (and the pipe's points).
#pragma once

#include <cstdint>

struct Program;

// Markers and pick ids of the pickable elements, after each rendered frame
// while "edit mesh." is not "off " (the PickBuffer was just cleared).
void DrawEditMarkers(Program& program);

// Selects the element under view position (vx, vy): a mesh element by the
// "edit mesh." mode, or a pipe control point while the pipe is edited.
void PickElement(Program& program, int16_t vx, int16_t vy);

// Carries the dragged element back into object space if (vx, vy) is over a
// marker (view coordinates of the release).
void CommitDrag(Program& program, int16_t vx, int16_t vy);

// The drag preview: adds (current - start) to the x and y of the selected
// element's ViewPositions (frame pipeline, before centring).
void ApplyDragPreview(Program& program);

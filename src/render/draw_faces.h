// The per-model face dispatch: what each drawing task runs.
//
// Every task walks its faces (FrameInputs::faces) in index order, derives the per-corner values
// its model needs and calls the model's filler, which writes only inside the
// task's region.
#pragma once

#include "raster/regions.h"
#include "render/frame_records.h"

#include <cstdint>

// The table the binning pass forms each face's Cf from for the models with
// one LightMap colour per face (1 and 10), else nullptr.
const uint32_t* FaceColourMap(const FrameInputs& in);

// Models 0 .. 13 but 14 inside `band` (the faces, or the edges of 9 and 11
// to 13). The corners are read from Mesh::ViewCorners, which
// ComputeVertexCorners must have filled for this frame and model.
void DrawFacesBand(const FrameInputs& in, Band band);

// Models 9 .. 14 in one pass over the whole view (edges, vertices, and model
// 10's faces); 9 to 13 need the frame's ViewCorners as above.
void DrawFacesMainThread(const FrameInputs& in);

// Models 15 .. 19 inside `rect`.
void DrawFacesPerPixel(const FrameInputs& in, ClipRect rect);

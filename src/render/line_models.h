// The line and point models 9, 11, 12, 13 and 14: Gouraud and textured wire
// frames, the plain green wire frame and the vertex cloud.
#pragma once

#include "raster/raster_target.h"
#include "raster/regions.h"
#include "render/lines.h"

#include <cstdint>

struct FrameInputs;

// One end of a model 9 line: pixel position and colour as four floats
// (blue, green, red, 1).
struct GouraudLineEnd {
    int32_t x, y;
    float colour[4];
};

// Rows and runs of DrawLine from the upper end to the lower; the colour
// starts at the upper end's and moves by (difference) x approximate
// reciprocal of max(|dx|, |dy|) per pixel written. No depth test.
void GouraudLine(const GouraudLineEnd& a, const GouraudLineEnd& b, LineTarget frameBuffer);
// The same line, writing only its rows in [ystart, yend); the colours are
// those of the whole line (the rows above are stepped through unwritten).
void GouraudLineRows(const GouraudLineEnd& a, const GouraudLineEnd& b, LineTarget frameBuffer, int ystart, int yend);

// One end of a model 11 or 12 line: pixel position, depth (rounded and
// saturated to 16 bits) and texel coordinates.
struct TexturedLineEnd {
    int32_t x, y;
    int32_t depth;
    int32_t u, v;
};

// n pixels from the first end (the second end not drawn), depth-tested
// against the integer depth buffer, texels from the 512 x 512 `table`. Draws
// nothing if an end lies outside the view.
void TexturedLine(const TexturedLineEnd& a, const TexturedLineEnd& b, const uint32_t* table,
                  const RasterTarget& target);
// The same line's pixels in rows [ystart, yend) only.
void TexturedLineRows(const TexturedLineEnd& a, const TexturedLineEnd& b, const uint32_t* table,
                      const RasterTarget& target, int ystart, int yend);

// Draws the edges of model 9, 11, 12 or 13, each walked whole and written
// only in the rows of `band`, from the frame's Mesh::ViewCorners. Bands that
// cover the view together draw what one band over the whole view draws: per
// pixel the edges still come in index order (model 9's later edge wins) and
// model 11 and 12's depth test sees the same values.
void DrawLineModels(const FrameInputs& in, Band band);

// Model 14: one white pixel per vertex inside the view, for vertices
// [from, to) (the tasks of one frame may take slices of the vertices: every
// node is the same white, so the order of the writes does not matter).
void DrawNodes(const FrameInputs& in, int32_t from, int32_t to);

// FillTextured and SpanTextured: nearest-texel copies from a 512 x 512 table,
// coordinates interpolated affinely (models 3 and 5, and model 0's floor).
#pragma once

#include "raster/fixed.h"
#include "raster/raster_target.h"
#include "raster/screen_vertex.h"

#include <cstdint>

struct TexturedCorner {
    ScreenVertex p;
    int16_t depth;      // integer depth
    int16_t u, v;       // column and row; the face is drawn only if all lie in 0 .. 511
};

struct TexturedEnd {
    int32_t x;
    Fix24_8 u, v, depth;
};

struct TexturedSpan {
    int32_t y;
    TexturedEnd first, second;
    int32_t ystart, yend;
};

void FillTextured(const TexturedCorner& v0, const TexturedCorner& v1, const TexturedCorner& v2, int ystart, int yend,
                  const uint32_t* table, const RasterTarget& target);

void SpanTextured(const TexturedSpan& span, const uint32_t* table, const RasterTarget& target);
void SpanTexturedScalar(const TexturedSpan& span, const uint32_t* table, const RasterTarget& target);

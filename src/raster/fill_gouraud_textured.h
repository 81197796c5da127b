// FillGouraudTextured and SpanGouraudTextured: the texel times the
// interpolated LightMap colour (model 6), depth in 25.7.
#pragma once

#include "raster/fixed.h"
#include "raster/raster_target.h"
#include "raster/screen_vertex.h"

#include <cstdint>

struct GouraudTexturedCorner {
    ScreenVertex p;
    int16_t depth;                  // integer depth
    uint16_t blue, green, red;      // 0 .. 255
    int16_t u, v;                   // not range-tested: the texel index wraps
};

struct GouraudTexturedEnd {
    int32_t x;
    Fix25_7 depth;
    Fix24_8 red, green, blue, u, v;
};

struct GouraudTexturedSpan {
    int32_t y;
    GouraudTexturedEnd first, second;
    int32_t ystart, yend;
};

void FillGouraudTextured(const GouraudTexturedCorner& v0, const GouraudTexturedCorner& v1,
                         const GouraudTexturedCorner& v2, int ystart, int yend, const uint32_t* texture,
                         const RasterTarget& target);

void SpanGouraudTextured(const GouraudTexturedSpan& span, const uint32_t* texture, const RasterTarget& target);
void SpanGouraudTexturedScalar(const GouraudTexturedSpan& span, const uint32_t* texture, const RasterTarget& target);

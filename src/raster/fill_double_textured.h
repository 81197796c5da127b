// FillDoubleTextured and SpanDoubleTextured: the texture texel times the
// environment texel (model 7).
#pragma once

#include "raster/fixed.h"
#include "raster/raster_target.h"
#include "raster/screen_vertex.h"

#include <cstdint>

struct DoubleTexturedCorner {
    ScreenVertex p;
    int16_t depth;      // integer depth
    int16_t u, v;       // TexCoord into the Texture
    int16_t eu, ev;     // environment coordinates into the EnvMap
};

struct DoubleTexturedEnd {
    int32_t x;
    Fix24_8 u, v, eu, ev, depth;
};

struct DoubleTexturedSpan {
    int32_t y;
    DoubleTexturedEnd first, second;
    int32_t ystart, yend;
};

void FillDoubleTextured(const DoubleTexturedCorner& v0, const DoubleTexturedCorner& v1,
                        const DoubleTexturedCorner& v2, int ystart, int yend, const uint32_t* envMap,
                        const uint32_t* texture, const RasterTarget& target);

void SpanDoubleTextured(const DoubleTexturedSpan& span, const uint32_t* envMap, const uint32_t* texture,
                        const RasterTarget& target);
void SpanDoubleTexturedScalar(const DoubleTexturedSpan& span, const uint32_t* envMap, const uint32_t* texture,
                              const RasterTarget& target);

// FillGouraud and SpanGouraud: the colour-interpolating filler of models 0 and 2.
#pragma once

#include "raster/fixed.h"
#include "raster/raster_target.h"
#include "raster/screen_vertex.h"

#include <cstdint>

struct GouraudCorner {
    ScreenVertex p;
    int16_t depth;                  // integer depth
    uint16_t blue, green, red;      // 0 .. 255
};

// One end of a row: integer x and colour levels, 24.8 depth.
struct GouraudEnd {
    int32_t x;
    Fix24_8 depth;
    int32_t blue, green, red;
};

// One row as the walk hands it over: the long side's end first.
struct GouraudSpan {
    int32_t y;
    GouraudEnd first, second;
    int32_t ystart, yend;
};

// Draws the triangle's rows inside [ystart, yend) against the integer depth
// buffer (top row and left column drawn, bottom row and right column not).
void FillGouraud(const GouraudCorner& v0, const GouraudCorner& v1, const GouraudCorner& v2, int ystart, int yend,
                 const RasterTarget& target);

// One row, four pixels per step.
void SpanGouraud(const GouraudSpan& span, const RasterTarget& target);
// The same row, one pixel at a time: the rule in its plain form.
void SpanGouraudScalar(const GouraudSpan& span, const RasterTarget& target);

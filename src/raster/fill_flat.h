// FillFlat and SpanFlat: one colour per face against the integer depth buffer (model 1).
#pragma once

#include "raster/fixed.h"
#include "raster/raster_target.h"
#include "raster/screen_vertex.h"

#include <cstdint>

struct FlatCorner {
    ScreenVertex p;
    int16_t depth;      // integer depth
};

// A row end: its integer x and its 24.8 depth.
struct FlatEnd {
    int32_t x;
    Fix24_8 z;
};

struct FlatSpan {
    int32_t y;
    FlatEnd first, second;
    uint32_t colour;    // byte 3 already 255
    int32_t ystart, yend;
};

// The sides' x are walked in 22.10, the depth in 24.8; every pixel gets the
// face colour with byte 3 set to 255.
void FillFlat(const FlatCorner& v0, const FlatCorner& v1, const FlatCorner& v2, int ystart, int yend, uint32_t colour,
              const RasterTarget& target);

void SpanFlat(const FlatSpan& span, const RasterTarget& target);
void SpanFlatScalar(const FlatSpan& span, const RasterTarget& target);

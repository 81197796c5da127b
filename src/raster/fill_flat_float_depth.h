// FillFlatFloatDepth and SpanFlatFloatDepth: one colour per face against the
// float depth buffer, over the whole view (model 10).
#pragma once

#include "raster/raster_target.h"
#include "raster/screen_vertex.h"

#include <cstdint>

struct FloatFlatCorner {
    ScreenVertex p;
    float depth;        // the projected depth, not rounded
};

struct FloatFlatSpan {
    int32_t y;
    int32_t x1;
    float z1;
    int32_t x2;
    float z2;
    uint32_t colour;    // byte 3 already 255
};

// Draws into the whole view; the sides' x are walked in 24.8, the depth as a
// 32-bit float rounded after every row.
void FillFlatFloatDepth(const FloatFlatCorner& v0, const FloatFlatCorner& v1, const FloatFlatCorner& v2,
                        uint32_t colour, const RasterTarget& target);
// The same triangle's rows in [ystart, yend) only. The depths are still
// summed row by row from the top corner, so every row drawn gets the values
// of the whole-view walk.
void FillFlatFloatDepthRows(const FloatFlatCorner& v0, const FloatFlatCorner& v1, const FloatFlatCorner& v2,
                            uint32_t colour, int ystart, int yend, const RasterTarget& target);

void SpanFlatFloatDepth(const FloatFlatSpan& span, const RasterTarget& target);
void SpanFlatFloatDepthScalar(const FloatFlatSpan& span, const RasterTarget& target);

// (to - from) / count with the difference and the quotient in extended
// precision, rounded once to a float: the depth step of a side or a row.
float FloatDepthStep(float from, float to, int32_t count);
// The same computed in extended precision throughout: FloatDepthStep's oracle.
float FloatDepthStepExtended(float from, float to, int32_t count);

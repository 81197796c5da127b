// Model 15: per-pixel Phong lighting of one surface colour.
#pragma once

#include "raster/quad_setup.h"
#include "raster/quad_shading.h"

#include <cstdint>

// Draws the triangle inside `rect` with the float depth test (strictly
// nearer wins, the depth is stored with the pixel).
void FillPhong(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, ClipRect rect,
               uint32_t surfaceColour, const QuadLights& lights, const QuadTarget& target);

// One row, four pixels at a time.
void SpanPhong(const QuadSpan& span, ClipRect rect, uint32_t surfaceColour, const QuadLights& lights,
               const QuadTarget& target);
// The same row pixel by pixel through the scalar rule (the tests' oracle).
void SpanPhongScalar(const QuadSpan& span, ClipRect rect, uint32_t surfaceColour, const QuadLights& lights,
                     const QuadTarget& target);

// The lit colour of a pixel with interpolated normal N (x, y, z, 0).
uint32_t PhongColour(const float N[4], uint32_t surfaceColour, const LightVector lights[kLightCount]);

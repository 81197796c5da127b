// Model 16: per-pixel Phong light times the bilinear-filtered Texture.
#pragma once

#include "raster/quad_setup.h"
#include "raster/quad_shading.h"

#include <cstdint>

// Draws the triangle inside `rect` with the float depth test. The corners'
// u and v are their TexCoords read as unsigned 16-bit values.
void FillPhongTextured(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, ClipRect rect,
                       const uint32_t* texture, const QuadLights& lights, const QuadTarget& target);

void SpanPhongTextured(const QuadSpan& span, ClipRect rect, const uint32_t* texture, const QuadLights& lights,
                       const QuadTarget& target);
// The same row pixel by pixel through the scalar rule (the tests' oracle).
void SpanPhongTexturedScalar(const QuadSpan& span, ClipRect rect, const uint32_t* texture,
                             const QuadLights& lights, const QuadTarget& target);

// The colour of a pixel with interpolated normal N and texel coordinates (u, v).
uint32_t PhongTexturedColour(const float N[4], float u, float v, const uint32_t* texture,
                             const LightVector lights[kLightCount]);

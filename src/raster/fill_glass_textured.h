// Model 18: glass whose added light is tinted by the bilinear-filtered Texture.
#pragma once

#include "raster/fill_glass.h"
#include "raster/quad_setup.h"
#include "raster/quad_shading.h"

#include <cstdint>

void FillGlassTextured(const QuadCorner& v0, const QuadCorner& v1, const QuadCorner& v2, ClipRect rect,
                       const uint32_t* texture, const QuadLights& lights, const QuadTarget& target);

void SpanGlassTextured(const QuadSpan& span, ClipRect rect, const uint32_t* texture, const QuadLights& lights,
                       const QuadTarget& target);
// The same row pixel by pixel through the scalar rule (the tests' oracle).
void SpanGlassTexturedScalar(const QuadSpan& span, ClipRect rect, const uint32_t* texture,
                             const QuadLights& lights, const QuadTarget& target);

// The pixel after adding a fragment's textured light; byte 3 is kept.
uint32_t GlassTexturedPixel(uint32_t pixel, const float N[4], float z, float u, float v, float D,
                            const uint32_t* texture, const LightVector lights[kLightCount]);

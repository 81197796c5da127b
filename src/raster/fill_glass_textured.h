// Model 18: glass whose added light is tinted by the bilinear-filtered Texture.
#pragma once

#include "raster/fill_glass.h"
#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"

#include <cstdint>

void FillGlassTextured(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                       const uint32_t* texture, const PerPixelLights& lights, const PerPixelTarget& target);

void SpanGlassTextured(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture, const PerPixelLights& lights,
                       const PerPixelTarget& target);
// The same row pixel by pixel through the scalar rule (the tests' oracle).
void SpanGlassTexturedScalar(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture,
                             const PerPixelLights& lights, const PerPixelTarget& target);

// The pixel after adding a fragment's textured light; byte 3 is kept.
uint32_t GlassTexturedPixel(uint32_t pixel, const float N[4], float z, float u, float v, float D,
                            const uint32_t* texture, const LightVector lights[kLightCount]);

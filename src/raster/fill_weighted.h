// Model 19: textured glass whose every contribution is weighted by how deep
// the face lies among the pixel's four nearest surfaces.
#pragma once

#include "raster/fill_glass.h"
#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"

#include <cstdint>

// The weight of a fragment by which DepthList entries match its depth (bit
// i set when entry i matches): exactly one of entries 0 .. 3 gives 0.8,
// 0.5, 0.3 or 0.2; any other pattern 0.1.
float LayerWeight(int matchBits);
constexpr int kOnlyNearestMatches = 1;

// The bit pattern of the DepthList entries within the tolerance of z.
int LayerMatchBits(float z, const float list[4]);

// Adds the triangle's weighted light inside `rect`, reading the DepthLists
// (four floats per pixel) in target.depth. Row 0 is never drawn.
void FillWeighted(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                  const uint32_t* texture, const PerPixelLights& lights, const PerPixelTarget& target);

void SpanWeighted(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture, const PerPixelLights& lights,
                  const PerPixelTarget& target);
// The same row pixel by pixel through the scalar rule (the tests' oracle).
void SpanWeightedScalar(const PerPixelSpan& span, ClipRect rect, const uint32_t* texture, const PerPixelLights& lights,
                        const PerPixelTarget& target);

uint32_t WeightedPixel(uint32_t pixel, const float N[4], float z, float u, float v, const float list[4],
                       const uint32_t* texture, const LightVector lights[kLightCount]);

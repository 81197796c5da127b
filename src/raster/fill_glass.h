// Model 17: every face adds its light to the pixels it covers, with a
// highlight only where it is the nearest surface.
#pragma once

#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"

#include <cstdint>

// A face's depth z counts as the nearest surface where the pre-pass depth D
// satisfies z - 1.1 < D <= z + 1.1.
constexpr float kNearnessTolerance = 1.1f;

// Adds the triangle's light inside `rect`; reads the nearest depths in
// target.depth (one float per pixel), writes no depth.
void FillGlass(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
               const PerPixelLights& lights, const PerPixelTarget& target);

void SpanGlass(const PerPixelSpan& span, ClipRect rect, const PerPixelLights& lights, const PerPixelTarget& target);
// The same row pixel by pixel through the scalar rule (the tests' oracle).
void SpanGlassScalar(const PerPixelSpan& span, ClipRect rect, const PerPixelLights& lights, const PerPixelTarget& target);

// The pixel after adding the light of a fragment with normal N at depth z
// over a stored nearest depth D. Byte 3 becomes 0.
uint32_t GlassPixel(uint32_t pixel, const float N[4], float z, float D, const LightVector lights[kLightCount]);

inline bool IsNearest(float z, float D) { return z - kNearnessTolerance < D && D <= z + kNearnessTolerance; }

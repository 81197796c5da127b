// The eight-wide drawing of models 15 to 19 (draw_faces_per_pixel_avx2.cpp,
// built for AVX2 alone). Call these only where EightLaneSpansUsable
// (render/span_lanes.h) holds: they run AVX2 instructions.
#pragma once

#include "base/approx_fingerprint.h"
#include "raster/regions.h"

struct FrameInputs;

// DrawFacesPerPixel with groups of eight pixels: the same pictures.
void DrawFacesPerPixelEightWide(const FrameInputs& in, ClipRect rect);

// The fingerprint of the eight-lane approximate reciprocal and reciprocal
// square root, over the inputs and in the order of MeasureApproxFingerprint.
ApproxFingerprint MeasureEightLaneApproxFingerprint();

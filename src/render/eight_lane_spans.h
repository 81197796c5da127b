// The eight-wide drawing of models 15 to 20 (draw_faces_per_pixel_avx2.cpp,
// built for AVX2 alone). Call these only where EightLaneSpansUsable
// (render/span_lanes.h) holds: they run AVX2 instructions.
#pragma once

#include "base/approx_fingerprint.h"
#include "raster/regions.h"

struct FaceList;
struct FrameInputs;
struct LayerTarget;
struct Mesh;

// DrawFacesPerPixel with groups of eight pixels: the same pictures.
void DrawFacesPerPixelEightWide(const FrameInputs& in, ClipRect rect);

// Model 20's shading of a region's faces (ShadeLayersTriangle on each) with
// groups of eight pixels: the same pictures. The lights are those of
// PreparePerPixelLights.
void ShadeLayersEightWide(const FrameInputs& in, FaceList faces, ClipRect rect, const LayerTarget& target);

// The fingerprint of the eight-lane approximate reciprocal and reciprocal
// square root, over the inputs and in the order of MeasureApproxFingerprint.
ApproxFingerprint MeasureEightLaneApproxFingerprint();

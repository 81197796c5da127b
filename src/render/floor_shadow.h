// Model 0's textured backdrop and the object's shadow on it.
#pragma once

#include "raster/screen_vertex.h"
#include "scene/types.h"

#include "raster/regions.h"

struct FrameInputs;
struct Lights;

// Paints the floor over the whole view at depth 5500 and darkens the
// shadow, once per pixel, computing the shadow points itself. Runs on one
// thread while ViewPositions are still centred on the origin.
void DrawFloorAndShadows(const FrameInputs& in);

// Where the shadow of view point p (centred on the origin) falls on the
// floor, in view pixels: p through the ShadowMatrix built from the direction
// of p from the SpotLight and the ShadowLight, rounded, moved by (W/2, H/2)
// and saturated to 16 bits.
ScreenVertex ShadowPoint(const Lights& lights, Float3 p, int viewWidth, int viewHeight);

// The same for the rows of `band` only: workers owning disjoint bands that
// cover the view together draw what one DrawFloorAndShadows call draws. The
// faces' shadow corners are looked up in Mesh::ViewCorners, which
// ComputeShadowPoints must have filled for this frame.
void DrawFloorAndShadowsBand(const FrameInputs& in, Band band);

// ShadowPoint of vertices [first, end) into their ViewCorners entries.
void ComputeShadowPoints(const FrameInputs& in, int32_t first, int32_t end);

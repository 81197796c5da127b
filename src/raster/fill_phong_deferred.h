// Models 15 and 16 in two passes: the depth test of every face first,
// keeping the winning fragment's normal (and texel coordinates) per pixel,
// then one lighting per covered pixel.
//
// A one-pass filler lights every fragment that passes the depth test and the
// last one to pass at a pixel leaves its colour there. That fragment is the
// one the first pass keeps, with the same normal bits, and the colour depends
// on nothing else, so the pictures and depths are those of FillPhong and
// FillPhongTextured; only the fragments that a nearer face later covers are
// no longer lit.
#pragma once

#include "raster/per_pixel_setup.h"
#include "raster/per_pixel_shading.h"

#include <cstdint>

// Per-pixel planes of the kept fragment (index y x W + x), each W x H floats.
// u and v are null for model 15.
struct PhongSamples {
    float* nx;
    float* ny;
    float* nz;
    float* u;
    float* v;
};

// The box of rows and columns the first pass reached inside its rect; the
// second pass looks nowhere else. Empty while ystart >= yend.
struct SampleBox {
    int ystart, yend, xstart, xend;
};
inline SampleBox EmptySampleBox(ClipRect rect) { return SampleBox{rect.yend, rect.ystart, rect.xend, rect.xstart}; }

// Pass 1 for one triangle: the float depth test (strictly nearer wins, the
// depth is stored) and, where it passes, the fragment's values kept.
void SamplePhongTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, ClipRect rect,
                         const PerPixelTarget& target, const PhongSamples& samples, SampleBox& box);

// Pass 2: every pixel of the box whose depth is below `clearDepth` (the value
// the depth buffer held before pass 1) gets the colour of its kept fragment.
void ShadePhongSamples(const SampleBox& box, ClipRect rect, float clearDepth, uint32_t surfaceColour,
                       const PerPixelLights& lights, const PerPixelTarget& target, const PhongSamples& samples);
void ShadePhongTexturedSamples(const SampleBox& box, ClipRect rect, float clearDepth, const uint32_t* texture,
                               const PerPixelLights& lights, const PerPixelTarget& target, const PhongSamples& samples);

// The depth pre-passes of the glass models (17, 18) and model 19.
#pragma once

#include "raster/per_pixel_setup.h"

struct FrameInputs;
struct Workers;

// Both routines draw the pixels of `rect` only (the whole view:
// WholeView(W, H)), each with the depth the walk over the whole view gives it.

// Keeps the nearest depth per pixel: one float per pixel of `depth`.
void DepthOnlyTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, float* depth,
                       int viewWidth, int viewHeight, ClipRect rect);

// Keeps the four nearest depths per pixel in ascending order, a depth equal
// to an entry going after it: four floats per pixel of `lists`.
void DepthListTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, float* lists,
                       int viewWidth, int viewHeight, ClipRect rect);

// The same rules walked by the per-pixel fillers' triangle and span setup
// (WalkPerPixelTriangle, SetUpPerPixelSpan) on all four lanes: the oracle of the two
// above, which walk the depth alone.
void DepthOnlyTriangleRule(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, float* depth,
                           int viewWidth, int viewHeight, ClipRect rect);
void DepthListTriangleRule(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, float* lists,
                           int viewWidth, int viewHeight, ClipRect rect);

// The same for the whole rows of a band.
inline void DepthOnlyTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, float* depth,
                              int viewWidth, int viewHeight, Band rows)
{
    DepthOnlyTriangle(v0, v1, v2, depth, viewWidth, viewHeight, ClipRect{rows.ystart, rows.yend, 0, viewWidth});
}
inline void DepthListTriangle(const PerPixelCorner& v0, const PerPixelCorner& v1, const PerPixelCorner& v2, float* lists,
                              int viewWidth, int viewHeight, Band rows)
{
    DepthListTriangle(v0, v1, v2, lists, viewWidth, viewHeight, ClipRect{rows.ystart, rows.yend, 0, viewWidth});
}

// Inserts z into an ascending list of four, dropping the largest: the rule
// entry by entry, and the same in one four-lane step (list 16-byte aligned).
void InsertIntoDepthList(float list[4], float z);
void InsertIntoDepthList4(float* list, float z);

// Draws every face into the ZBuffer on the main thread: the nearest depth
// per pixel for models 17 and 18, the four nearest (DepthList) for model 19.
// Other models draw nothing here.
void RunDepthPrePass(const FrameInputs& in);

// The same for the pixels of `rect` only: with the rects of the quarter
// regions, each region's task can fill its own pixels' depths just before drawing its
// faces over them (the result is the same to the bit, inside the rect).
void RunDepthPrePassIn(const FrameInputs& in, ClipRect rect);

// The same buffers from `bands` tasks, each drawing every face into its
// own band of whole rows. The depths are those of the single pass (whole
// rows keep their clips) and the nearest depths and lists do not depend on
// the order of the faces, so the result is the same to the bit.
void RunDepthPrePassInBands(const FrameInputs& in, Workers& workers, int bands);

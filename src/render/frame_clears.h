// Steps 1 and 2 of the frame: the picture (or its motion blur) and the depth
// buffers cleared, by pool tasks of their own or inside the face drawing's
// regions.
#pragma once

#include "raster/regions.h"
#include "render/frame_records.h"

#include <cstddef>
#include <cstdint>

struct ModelTraits;

// The pixels each buffer's clear covers this frame: the whole view, or only
// the area the last frame may have written where the rest already holds the
// value this frame clears to (ScreenBuffers::drawn); empty when the buffer
// is not cleared (the picture under motion blur, PhongDepth for the models
// that leave it).
struct ClearAreas {
    ClipRect frame, depth, phong;
};
ClearAreas ClearAreasOf(const FrameRecords& frame, const ModelTraits& traits);

// The clears as pool tasks of their own: the picture black, or smeared when
// "mot. blur" is on; the ZBuffer (and PhongDepth when the model reads it)
// to the model's depth clear; each over its area.
void ClearBuffers(const FrameRecords& frame, const ModelTraits& traits, const ClearAreas& areas);

// After the frame: what it left outside `written` (the pixels its drawing
// may have touched), for the next frame's ClearAreasOf. `frameBlack` false
// when something was drawn into the picture outside `written` or the
// picture was smeared.
void KeepDrawnArea(const FrameRecords& frame, const ModelTraits& traits, ClipRect written, bool frameBlack);

// Steps 1 and 2 done by the face drawing's own regions, each clearing its
// rows (or rectangle) just before it draws there: no fork of their own, and
// the words are still in that processor's cache when its faces touch them.
// The regions cover the view once, so every word is cleared as before.
struct RegionClear {
    uint32_t* frameBuffer = nullptr;    // nullptr: the frame cleared everything already
    uint32_t* depth = nullptr;
    uint32_t* phongDepth = nullptr;     // nullptr when the model leaves it
    int W = 0;
    size_t depthWordsPerPixel = 1;
    uint32_t depthFill = 0;
    ClearAreas areas{};                 // each region clears its part of these

    // Rows y0 .. y1 - 1, or one region's rectangle.
    void Rows(int y0, int y1) const;
    void Rect(const ClipRect& r) const;
};

// The region clears of this frame, when they can ride on the face drawing's
// regions: a chosen thread count, no motion blur (it reads the whole old
// picture), and a model drawn by bands or quarters with nothing before its
// faces. Else frameBuffer is nullptr and the frame calls ClearBuffers first.
RegionClear RegionClearOf(const FrameRecords& frame, const ModelTraits& traits, LineModelPass pass,
                          const ClearAreas& areas);

// One pass of the smear, the same bits as MotionBlur, as `tasks` pool tasks
// (1 .. 64): the clear job with nothing else to clear. `scratch` (viewWidth
// x viewHeight words, 16-byte aligned) is borrowed and left holding
// `scratchFill` in every word.
void MotionBlurOnWorkers(uint32_t* frameBuffer, uint32_t* scratch, uint32_t scratchFill, int viewWidth,
                         int viewHeight, Workers& workers, int tasks);

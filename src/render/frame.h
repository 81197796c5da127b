// DrawFrame: one frame of the 3D view, and its helpers.
#pragma once

#include "render/frame_records.h"

#include <cstdint>

struct ModelTraits;

// How many regions (tasks) draw the faces of a model on an object of
// `faceCount` faces: RenderConfig::binnedRegions when the faces are binned,
// else the traits' count (DrawingRegions).
bool BinsFaces(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount);
int FaceDrawingRegions(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount);

// Draws one frame into the FrameBuffer (the main loop does once per turn).
void DrawFrame(const FrameRecords& frame);

// One pass of the in-place smear: rows 0 and H - 3 black, rows H - 2 and
// H - 1 kept, every other byte avg(avg(below, above), avg(left 4, right 4)) - 1.
void MotionBlur(uint32_t* frameBuffer, int viewWidth, int viewHeight, int passes);

// One pass of the same smear, the same bits, as `tasks` pool tasks (1 ..
// 64). `scratch` (viewWidth x viewHeight words, 16-byte aligned) is
// borrowed and left holding `scratchFill` in every word.
void MotionBlurOnWorkers(uint32_t* frameBuffer, uint32_t* scratch, uint32_t scratchFill, int viewWidth,
                         int viewHeight, Workers& workers, int tasks);

// DrawFrame: one frame of the 3D view, and its helpers.
#pragma once

#include "render/frame_records.h"

#include <cstdint>

struct ModelTraits;

// How many regions (tasks) draw the faces of a model on an object of
// `faceCount` faces: when the faces are binned, RenderConfig::evenBands for
// the band models (model 0: floorRegions, when set, else binnedRegions, as
// with no even bands) and binnedRegions for the quarter models; else the
// traits' count (DrawingRegions).
bool BinsFaces(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount);
int FaceDrawingRegions(const RenderConfig& config, const ModelTraits& traits, int32_t faceCount);

// Draws one frame into the FrameBuffer (the main loop does once per turn);
// `pass` says how models 9 .. 13 are walked (the whole view only to compare).
void DrawFrame(const FrameRecords& frame, LineModelPass pass = LineModelPass::Bands);

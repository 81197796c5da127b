// Model 20: the layer passes over the quarter regions.
#pragma once

#include "raster/fill_layers.h"

struct FrameInputs;
struct Workers;
struct LayerPool;
struct Platform;
struct RenderConfig;

// Counts the layers, sizes the pool (reusing it when it is big enough),
// builds the list starts and runs the peel tasks. Shows "Memory fail."
// and adds nothing when the pool cannot be had.
void DrawDepthPeeling(const FrameInputs& in, Workers& workers, LayerPool& pool, Platform& platform,
                      const RenderConfig& config);

// The depth pre-passes of the glass models (17, 18) and model 19.
#pragma once

struct FrameInputs;

// Draws every face into the ZBuffer on the main thread: the nearest depth
// per pixel for models 17 and 18, the four nearest (DepthList) for model 19.
void RunDepthPrePass(const FrameInputs& in);

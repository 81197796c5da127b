// Depth pre-passes: not built yet.
#include "render/depth_prepass.h"

void RunDepthPrePass(const FrameInputs&) {}

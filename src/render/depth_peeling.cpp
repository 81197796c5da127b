// Depth peeling: not built yet.
#include "render/depth_peeling.h"

void DrawDepthPeeling(const FrameInputs&, Workers&, LayerPool&, Platform&, const RenderConfig&) {}

// GouraudLine, TexturedLine and the per-edge and per-vertex dispatch.
#include "render/line_models.h"

#include "render/draw_faces.h"

void GouraudLine(const GouraudLineEnd&, const GouraudLineEnd&, LineTarget) {}
void TexturedLine(const TexturedLineEnd&, const TexturedLineEnd&, const uint32_t*, const RasterTarget&) {}
void DrawLineModels(const FrameInputs&) {}

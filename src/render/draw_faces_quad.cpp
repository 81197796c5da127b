// Face dispatch of the four-worker models: not built yet.
#include "render/draw_faces.h"

void DrawFacesQuad(const FrameInputs&, ClipRect) {}

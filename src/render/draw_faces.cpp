// Face dispatch of the band and main-thread models: not built yet.
#include "render/draw_faces.h"

void DrawFacesBand(const FrameInputs&, Band) {}
void DrawFacesMainThread(const FrameInputs&) {}

// Floor and shadows: not built yet.
#include "render/floor_shadow.h"

void DrawFloorAndShadows(const FrameInputs&) {}

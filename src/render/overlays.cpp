// Overlays: not built yet.
#include "render/overlays.h"

void DrawOverlays(Program&) {}

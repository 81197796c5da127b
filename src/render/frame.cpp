// The frame pipeline: not built yet.
#include "render/frame.h"

void RenderFrame(Program&) {}
void MotionBlur(uint32_t*, int, int, int) {}

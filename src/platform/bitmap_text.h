// Text in the 8 x 16 font drawn into a 32-bit bitmap: the control panel's
// labels, and the desktop's name strip.
#pragma once

#include <cstdint>

// Draws `text` (up to its zero byte) with the panel font at (x, y) of a
// 32-bit bitmap: ink pixels become `colour`, the others keep theirs.
// Characters that leave the bitmap are clipped.
void DrawBitmapText(uint32_t* bitmap, int width, int height, int x, int y, const char* text, uint32_t colour);

// Glyphs of the panel font copied into a bitmap, clipped to it.
#include "platform/bitmap_text.h"

#include "platform/panel_font.h"

void DrawBitmapText(uint32_t* bitmap, int width, int height, int x, int y, const char* text, uint32_t colour)
{
    for (int c = 0; text[c] != 0; ++c) {
        const uint8_t code = uint8_t(text[c]);
        const int cellX = x + c * kPanelFontCellWidth;
        for (int r = 0; r < kPanelFontCellHeight; ++r) {
            const int py = y + r;
            if (py < 0 || py >= height)
                continue;
            const uint8_t bits = PanelFontRow(code, r);
            for (int b = 0; b < kPanelFontCellWidth; ++b) {
                const int px = cellX + b;
                // Bit 0 is the leftmost pixel; a 0 bit is ink.
                if (px >= 0 && px < width && ((bits >> b) & 1) == 0)
                    bitmap[py * width + px] = colour;
            }
        }
    }
}

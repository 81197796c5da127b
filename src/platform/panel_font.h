// The 8 x 16 one-bit font of the control panel and the name strip.
#pragma once

#include <cstdint>

constexpr int kPanelFontCellWidth = 8;
constexpr int kPanelFontCellHeight = 16;
constexpr int kPanelFontBytes = 4096;

// Glyph row r (0 = top) of character n is the byte at
// (n / 16) x 256 + r x 16 + (15 - n mod 16); bit 0 is the leftmost pixel,
// a 0 bit is ink and a 1 bit leaves the pixel alone.
extern const uint8_t kPanelFont[kPanelFontBytes];

inline uint8_t PanelFontRow(uint8_t code, int row)
{
    return kPanelFont[(code / 16) * 256 + row * 16 + (15 - code % 16)];
}

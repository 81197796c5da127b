// The texture, the bump map and their builders.
#pragma once

#include "base/maps.h"

#include <cstdint>

struct Materials {
    // Texel (u, v) at v x 512 + u, stored blue, green, red, top byte.
    alignas(16) uint32_t Texture[kMapTexels];
    // Heights 0 .. 255, same indexing.
    alignas(16) uint8_t BumpMap[kMapTexels];
    // The BumpMap's slopes per texel as the bump fillers read them
    // (materials/bump_slopes.h), rebuilt with it.
    alignas(16) uint32_t BumpSlopes[kMapTexels];
    uint16_t RandomState = 0;
};

// Vertical stripes 16 texels wide: white 0xFFFFFFFF where u / 16 is even,
// red 0x00FF0000 where it is odd.
void FillStripes(Materials& m);
// Grey g x 0x010101 with g = (u XOR v) mod 256, top byte 0.
void FillXorPattern(Materials& m);
// 0xFFFFFFFF everywhere.
void FillWhite(Materials& m);
// Fills the texture by the "texture" state: 0 stripes, 1 xor, 2 white.
void FillTextureByState(Materials& m, uint8_t textureState);

// Random heights ("bumps" state 0) or the texture's mean of blue, green and
// red (state 1), then four in-place smoothing passes with wrap-around; then
// the BumpSlopes of the new heights.
void BuildBumpMap(Materials& m, uint8_t bumpsState);

// Scrolls the texture by (dx, dy) texels: rows first, then columns; texels not
// overwritten keep their values. Steps of 512 or more move nothing.
void ScrollTexture(uint32_t* texture, int dx, int dy);

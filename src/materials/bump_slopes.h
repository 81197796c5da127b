// The bump map's slope table, rebuilt with the BumpMap.
#pragma once

#include <cstdint>

// The packed gh and gv of every texel of `bumpMap` (kMapTexels words): what
// the bump fillers would compute from four heights per pixel, read as one word.
void BuildBumpSlopes(const uint8_t* bumpMap, uint32_t* slopes);

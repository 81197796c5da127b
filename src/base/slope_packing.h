// How the bump map's slopes are found and packed: the neighbour steps through
// a flat texel index and the word that holds one texel's gh and gv. The
// materials build the table, the bump fillers read it.
#pragma once

#include "base/maps.h"

#include <cstdint>

// Neighbours of a BumpMap texel through its flat index, wrapping modulo
// 262,144: left of column 0 is the previous row's last texel, above row 0 the
// last row.
constexpr int32_t kLeftNeighbour = -1, kRightNeighbour = 1;
constexpr int32_t kUpperNeighbour = -kMapSize, kLowerNeighbour = kMapSize;

// gh and gv of one BumpMap texel packed into a word: gh in the low 16 bits,
// gv in the high 16, each as a signed 16-bit value (both lie in -255 .. 255).
inline uint32_t PackSlope(int32_t gh, int32_t gv) { return uint32_t(uint16_t(gh)) | uint32_t(uint16_t(gv)) << 16; }

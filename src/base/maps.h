// Sizes and indexing of the 512 x 512 tables (texture, bump map, light and
// environment maps): row v, column u at index v x 512 + u.
#pragma once

#include <cstdint>

constexpr int kMapSize = 512;
constexpr int kMapShift = 9;                 // 512 = 2^9
constexpr int kMapTexels = kMapSize * kMapSize;
constexpr int kMapTexelMask = kMapTexels - 1; // "modulo 262,144" on texel indices
constexpr int kMapCoordMax = kMapSize - 1;

constexpr int MapIndex(int v, int u) { return (v << kMapShift) + u; }
// Wraps any index (negative ones too) into the table.
constexpr int WrapMapIndex(int32_t i) { return int(uint32_t(i) & uint32_t(kMapTexelMask)); }

// The program's one pseudo-random generator.
#pragma once

#include <cstdint>

// Advances `state` (add 0x9248, rotate right by 3 within 16 bits) and returns
// lo + the high 16 bits of (hi - lo) x state, in 16-bit arithmetic: a value in
// lo .. hi - 1 for hi > lo.
int16_t RandomInRange(uint16_t& state, int16_t lo, int16_t hi);

// The seed: the low 16 bits of the time-stamp counter.
inline uint16_t SeedFromTimeStamp(uint64_t timeStamp) { return uint16_t(timeStamp & 0xFFFF); }

// The shared pseudo-random generator.
#include "materials/random.h"

namespace {
constexpr uint16_t kRandomIncrement = 0x9248;
constexpr int kRandomRotation = 3;
} // namespace

int16_t RandomInRange(uint16_t& state, int16_t lo, int16_t hi)
{
    const uint16_t sum = uint16_t(state + kRandomIncrement);
    // From state 0 the sum 0x9248 rotates to 0x1249 (4681); a range of 255 then returns lo + 18,
    // since 255 x 4681 / 65536 is about 18.2.
    state = uint16_t((sum >> kRandomRotation) | (sum << (16 - kRandomRotation)));
    const uint16_t range = uint16_t(hi - lo);
    const uint32_t product = uint32_t(range) * uint32_t(state);
    return int16_t(uint16_t(uint16_t(product >> 16) + uint16_t(lo)));
}

// The built-in texture patterns and the bump map.
#include "materials/textures.h"

#include "base/button_table.h"
#include "materials/bump_slopes.h"
#include "materials/random.h"

#include <cstring>

namespace {
constexpr uint32_t kStripeWhite = 0xFFFFFFFF;
constexpr uint32_t kStripeRed = 0x00FF0000;
constexpr uint32_t kWhiteTexel = 0xFFFFFFFF;
constexpr uint32_t kGreyStep = 0x010101;
constexpr int kStripeShift = 4;         // stripes 16 texels wide
constexpr int kSmoothingPasses = 4;
constexpr uint8_t kByteMask = 0xFF;
} // namespace

void FillStripes(Materials& m)
{
    for (int v = 0; v < kMapSize; ++v)
        for (int u = 0; u < kMapSize; ++u)
            m.Texture[MapIndex(v, u)] = ((u >> kStripeShift) & 1) ? kStripeRed : kStripeWhite;
}

void FillXorPattern(Materials& m)
{
    // The mask drops bit 8 of the XOR, so the pattern repeats every 256 texels: u = 300, v = 5
    // gives 297, masked to 41, hence texel 0x292929.
    for (int v = 0; v < kMapSize; ++v)
        for (int u = 0; u < kMapSize; ++u)
            m.Texture[MapIndex(v, u)] = uint32_t((u ^ v) & kByteMask) * kGreyStep;
}

void FillWhite(Materials& m)
{
    for (uint32_t& t : m.Texture)
        t = kWhiteTexel;
}

void FillTextureByState(Materials& m, uint8_t textureState)
{
    switch (textureState) {
    case State::TextureXor: FillXorPattern(m); break;
    case State::TextureWhite: FillWhite(m); break;
    default: FillStripes(m); break;
    }
}

// In the texture state the heights come from Texture as it stands, so the texture has to be filled
// first. Smoothing adds four neighbours as int (at most 1020) before the shift, so nothing
// overflows a byte.
void BuildBumpMap(Materials& m, uint8_t bumpsState)
{
    uint8_t* b = m.BumpMap;
    if (bumpsState == State::BumpsTexture) {
        for (int i = 0; i < kMapTexels; ++i) {
            const uint32_t t = m.Texture[i];
            b[i] = uint8_t(((t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) / 3);
        }
    } else {
        // The upper bound is exclusive, so raw heights are 0 .. 254. Each texel takes one draw and
        // advances RandomState.
        for (int i = 0; i < kMapTexels; ++i)
            b[i] = uint8_t(RandomInRange(m.RandomState, 0, 255));
    }
    // In place: b[i - 1] and b[i - 512] already hold this pass's values,
    // except where the indices wrap to the end of the map.
    for (int pass = 0; pass < kSmoothingPasses; ++pass)
        for (int i = 0; i < kMapTexels; ++i)
            b[i] = uint8_t((b[WrapMapIndex(i - 1)] + b[WrapMapIndex(i + 1)] + b[WrapMapIndex(i - kMapSize)]
                            + b[WrapMapIndex(i + kMapSize)]) >> 2);
    // Slopes are taken from the finished heights, so this has to follow the last smoothing pass.
    BuildBumpSlopes(b, m.BumpSlopes);
}

void ScrollTexture(uint32_t* texture, int dx, int dy)
{
    constexpr int n = kMapSize;
    if (dy > 0 && dy < n) {
        // Ascending rows read each source before it is overwritten. With dy = 2, row 0 takes row 2
        // and rows 510 and 511 keep their values.
        for (int r = 0; r <= n - 1 - dy; ++r)
            std::memcpy(texture + r * n, texture + (r + dy) * n, n * sizeof(uint32_t));
    } else if (dy < 0 && -dy < n) {
        // Descending for the same reason: with dy = -2, row 511 takes row 509 first, and rows 0
        // and 1 stay.
        for (int r = n - 1; r >= -dy; --r)
            std::memcpy(texture + r * n, texture + (r + dy) * n, n * sizeof(uint32_t));
    }
    if (dx > 0 && dx < n) {
        // Source and destination overlap within a row, hence memmove. With dx = 3, 509 texels move
        // left and the last three columns stay.
        for (int r = 0; r < n; ++r)
            std::memmove(texture + r * n, texture + r * n + dx, size_t(n - dx) * sizeof(uint32_t));
    } else if (dx < 0 && -dx < n) {
        for (int r = 0; r < n; ++r)
            std::memmove(texture + r * n - dx, texture + r * n, size_t(n + dx) * sizeof(uint32_t));
    }
}

// The random generator, the texture patterns and the bump map.
#include "materials/random.h"
#include "materials/textures.h"
#include "shell/panel.h"

#include <gtest/gtest.h>

#include <memory>

TEST(RandomInRange, SequenceFromStateZero)
{
    uint16_t state = 0;
    EXPECT_EQ(RandomInRange(state, 0, 256), 18);
    EXPECT_EQ(state, 0x1249);
    uint16_t again = state;
    EXPECT_EQ(RandomInRange(state, 0, 256), 52);
    EXPECT_EQ(RandomInRange(again, 0, 100), 20);
}

TEST(RandomInRange, StaysInRangeForSignedBounds)
{
    struct Case {
        int16_t lo, hi;
    };
    const Case cases[] = {{0, 255}, {-1000, 1000}, {220, 255}, {1, 2}, {100, 101}};
    for (const Case& c : cases) {
        uint16_t state = 0x7777;
        for (int i = 0; i < 70000; ++i) {
            const int16_t r = RandomInRange(state, c.lo, c.hi);
            ASSERT_GE(r, c.lo);
            ASSERT_LT(r, c.hi);
        }
    }
}

TEST(Textures, Patterns)
{
    auto m = std::make_unique<Materials>();
    FillStripes(*m);
    EXPECT_EQ(m->Texture[MapIndex(0, 15)], 0xFFFFFFFFu);
    EXPECT_EQ(m->Texture[MapIndex(0, 16)], 0x00FF0000u);
    EXPECT_EQ(m->Texture[MapIndex(300, 16)], 0x00FF0000u);
    EXPECT_EQ(m->Texture[MapIndex(300, 32)], 0xFFFFFFFFu);

    FillXorPattern(*m);
    EXPECT_EQ(m->Texture[MapIndex(0, 255)], 0x00FFFFFFu);
    EXPECT_EQ(m->Texture[MapIndex(0, 256)], 0u);
    for (int v = 0; v < kMapSize; v += 7)
        for (int u = 0; u < kMapSize; u += 5)
            ASSERT_EQ(m->Texture[MapIndex(v, u)], m->Texture[MapIndex(u, v)]) << u << "," << v;

    FillWhite(*m);
    for (uint32_t t : m->Texture)
        ASSERT_EQ(t, 0xFFFFFFFFu);
}

// The smoothing rule written out with an explicit copy of the neighbours as
// they stand when texel i is visited (earlier texels already smoothed).
static void SmoothReference(uint8_t* b)
{
    for (int i = 0; i < kMapTexels; ++i) {
        const int left = b[(i - 1) & kMapTexelMask], right = b[(i + 1) & kMapTexelMask];
        const int up = b[(i - 512) & kMapTexelMask], down = b[(i + 512) & kMapTexelMask];
        b[i] = uint8_t((left + right + up + down) / 4);
    }
}

TEST(BumpMap, RandomHeightsAreBelow255AndSmoothedFourTimesWithWrap)
{
    auto m = std::make_unique<Materials>();
    m->RandomState = 0;
    // Before smoothing: the raw draws.
    uint16_t state = 0;
    auto raw = std::make_unique<uint8_t[]>(kMapTexels);
    for (int i = 0; i < kMapTexels; ++i) {
        raw[i] = uint8_t(RandomInRange(state, 0, 255));
        ASSERT_LT(raw[i], 255);
    }
    for (int pass = 0; pass < 4; ++pass)
        SmoothReference(raw.get());
    BuildBumpMap(*m, State::BumpsRandom);
    EXPECT_EQ(m->RandomState, state);
    for (int i = 0; i < kMapTexels; ++i)
        ASSERT_EQ(m->BumpMap[i], raw[i]) << i;
}

TEST(BumpMap, FromTexture)
{
    auto m = std::make_unique<Materials>();
    FillWhite(*m);
    BuildBumpMap(*m, State::BumpsTexture);
    for (uint8_t h : m->BumpMap)
        ASSERT_EQ(h, 255);

    // Any texture: the integer mean of blue, green and red, then the same
    // four in-place passes; the texture source draws no random numbers.
    FillXorPattern(*m);
    m->Texture[7] = 0x00FF0000;     // a pure red texel averages to 85
    auto expected = std::make_unique<uint8_t[]>(kMapTexels);
    for (int i = 0; i < kMapTexels; ++i) {
        const uint32_t t = m->Texture[i];
        expected[i] = uint8_t(((t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) / 3);
    }
    EXPECT_EQ(expected[7], 85);
    for (int pass = 0; pass < 4; ++pass)
        SmoothReference(expected.get());
    const uint16_t before = m->RandomState;
    BuildBumpMap(*m, State::BumpsTexture);
    EXPECT_EQ(m->RandomState, before);
    for (int i = 0; i < kMapTexels; ++i)
        ASSERT_EQ(m->BumpMap[i], expected[i]) << i;
}

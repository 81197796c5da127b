// The texel fillers of models 3, 5, 6 and 7: the corner range test, texel
// truncation and wrapping, the channel products, and the four-wide spans
// against the scalar rules.
#include "base/maps.h"
#include "raster/fill_double_textured.h"
#include "raster/fill_gouraud_textured.h"
#include "raster/fill_textured.h"
#include "raster/span_common.h"
#include "test_fill_canvas.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Texels that name their own index in the low 18 bits, with a marker byte 3.
std::vector<uint32_t> IndexTable(uint32_t byte3 = 0xAB000000u)
{
    std::vector<uint32_t> t(kMapTexels);
    for (int i = 0; i < kMapTexels; ++i)
        t[i] = uint32_t(i) | byte3;
    return t;
}

std::vector<uint32_t> RandomTable(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> t(kMapTexels);
    for (uint32_t& v : t)
        v = uint32_t(rng());
    return t;
}

TexturedCorner TC(int x, int y, int u, int v) { return TexturedCorner{{int16_t(x), int16_t(y)}, 0, int16_t(u), int16_t(v)}; }

TEST(FillTextured, FaceIsDrawnOnlyWithEveryCornerInsideTheTable)
{
    const std::vector<uint32_t> table = IndexTable();
    struct Case {
        int u, v;
        bool drawn;
    } cases[] = {{511, 0, true}, {0, 511, true}, {512, 0, false}, {0, -1, false}, {-1, 5, false}, {5, 600, false}};
    for (const Case& c : cases) {
        Canvas cv(16, 16);
        FillTextured(TC(1, 1, 5, 5), TC(14, 2, c.u, c.v), TC(3, 14, 5, 5), 0, 16, table.data(), cv.Target());
        EXPECT_EQ(cv.Depth(5, 5) != kDepthClearInt, c.drawn) << c.u << ", " << c.v;
    }
}

// Texel coordinates are truncated (5.99 reads column 5), the index wraps
// modulo 262,144, and all four bytes of the texel are copied.
TEST(SpanTextured, ReadsTheTruncatedTexelWithItsFourthByte)
{
    const std::vector<uint32_t> table = IndexTable();
    using SpanFn = void (*)(const TexturedSpan&, const uint32_t*, const RasterTarget&);
    for (SpanFn span : {SpanTextured, SpanTexturedScalar}) {
        Canvas cv(8, 1);
        const Fix24_8 u = 5 * 256 + 253, v = 511 * 256 + 255;
        span(TexturedSpan{0, {0, u, v, 0}, {5, u + 5 * 256, v + 5 * 256, 0}, 0, 1}, table.data(), cv.Target());
        EXPECT_EQ(cv.Pixel(0, 0), 0xAB000000u | uint32_t(MapIndex(511, 5)));
        // Column 5.99 + 1 and row 512.99: row 512 wraps to row 0.
        EXPECT_EQ(cv.Pixel(1, 0), 0xAB000000u | uint32_t(MapIndex(0, 6)));
    }
}

std::string Describe(const TexturedSpan& s)
{
    auto end = [](const TexturedEnd& e) {
        return "{" + std::to_string(e.x) + ", " + std::to_string(e.u) + ", " + std::to_string(e.v) + ", " +
               std::to_string(e.depth) + "}";
    };
    return "TexturedSpan{" + std::to_string(s.y) + ", " + end(s.first) + ", " + end(s.second) + ", 0, 3}";
}

TEST(SpanTextured, FourWideMatchesScalarRule)
{
    const std::vector<uint32_t> table = RandomTable(1);
    auto make = [](std::mt19937& rng) {
        std::uniform_int_distribution<int32_t> depth(-40000, 40000), coord(-600 * 256, 600 * 256);
        auto end = [&] { return TexturedEnd{RandomSpanX(rng, 64), coord(rng), coord(rng), depth(rng)}; };
        return TexturedSpan{int32_t(rng() % 4), end(), end(), 0, 3};
    };
    EXPECT_TRUE(SpanFormsAgree<TexturedSpan>(
        20000, 2, Canvas(64, 4), make,
        [&](const TexturedSpan& s, const RasterTarget& t) { SpanTextured(s, table.data(), t); },
        [&](const TexturedSpan& s, const RasterTarget& t) { SpanTexturedScalar(s, table.data(), t); },
        [](const TexturedSpan& s) { return Describe(s); },
        -40000, 40000));
}

GouraudTexturedEnd GTEnd(int x, int depth, int level, Fix24_8 u, Fix24_8 v)
{
    return GouraudTexturedEnd{x, depth, level * 256, level * 256, level * 256, u, v};
}

// Each channel is (texel x clamped level) >> 8: white with level 255 gives
// 254, black gives 0; the depth is stored in 25.7 as the walk gives it.
TEST(FillGouraudTextured, ScalesTheTexelByTheCornerColour)
{
    std::vector<uint32_t> white(kMapTexels, 0xFFFFFFFFu);
    Canvas cv(16, 16);
    const GouraudTexturedCorner a{{1, 1}, 40, 255, 255, 255, 3, 3}, b{{15, 1}, 40, 255, 255, 255, 3, 3},
        c{{1, 15}, 40, 255, 255, 255, 3, 3};
    FillGouraudTextured(a, b, c, 0, 16, white.data(), cv.Target());
    EXPECT_EQ(cv.Pixel(4, 4), 0x00FEFEFEu);
    EXPECT_EQ(cv.Depth(4, 4), 40 * 128);
    using SpanFn = void (*)(const GouraudTexturedSpan&, const uint32_t*, const RasterTarget&);
    for (SpanFn span : {SpanGouraudTextured, SpanGouraudTexturedScalar}) {
        Canvas row(8, 1);
        const std::vector<uint32_t> grey(kMapTexels, 0x00808080u);
        // Levels from 300 (clamped to 255) down to -100: column 7 is at -50
        // (clamped to 0).
        span(GouraudTexturedSpan{0, GTEnd(0, 0, 300, 0, 0), GTEnd(8, 0, -100, 0, 0), 0, 1}, grey.data(), row.Target());
        EXPECT_EQ(row.Pixel(0, 0), 0x007F7F7Fu);
        EXPECT_EQ(row.Pixel(7, 0), 0x00000000u);
    }
}

std::string Describe(const GouraudTexturedSpan& s)
{
    auto end = [](const GouraudTexturedEnd& e) {
        return "{" + std::to_string(e.x) + ", " + std::to_string(e.depth) + ", " + std::to_string(e.red) + ", " +
               std::to_string(e.green) + ", " + std::to_string(e.blue) + ", " + std::to_string(e.u) + ", " +
               std::to_string(e.v) + "}";
    };
    return "GouraudTexturedSpan{" + std::to_string(s.y) + ", " + end(s.first) + ", " + end(s.second) + ", 0, 3}";
}

TEST(SpanGouraudTextured, FourWideMatchesScalarRule)
{
    const std::vector<uint32_t> table = RandomTable(3);
    auto make = [](std::mt19937& rng) {
        std::uniform_int_distribution<int32_t> depth(-40000, 40000), coord(-600 * 256, 600 * 256),
            level(-40 * 256, 300 * 256);
        auto end = [&] {
            return GouraudTexturedEnd{RandomSpanX(rng, 64), depth(rng), level(rng), level(rng),
                                      level(rng),           coord(rng), coord(rng)};
        };
        return GouraudTexturedSpan{int32_t(rng() % 4), end(), end(), 0, 3};
    };
    EXPECT_TRUE(SpanFormsAgree<GouraudTexturedSpan>(
        20000, 4, Canvas(64, 4), make,
        [&](const GouraudTexturedSpan& s, const RasterTarget& t) { SpanGouraudTextured(s, table.data(), t); },
        [&](const GouraudTexturedSpan& s, const RasterTarget& t) { SpanGouraudTexturedScalar(s, table.data(), t); },
        [](const GouraudTexturedSpan& s) { return Describe(s); }, -40000, 40000));
}

// The texel tinted by the environment texel, byte 3 always 255; the
// environment coordinates step by delta x 255 / dy, so the lower corner's
// value is not quite reached.
TEST(FillDoubleTextured, TintsTheTextureWithTheEnvironment)
{
    std::vector<uint32_t> white(kMapTexels, 0x00FFFFFFu), env(kMapTexels, 0x00406080u);
    env[MapIndex(255, 255)] = 0x00102030u;
    Canvas cv(16, 16);
    const DoubleTexturedCorner a{{1, 1}, 0, 3, 3, 255, 255}, b{{15, 1}, 0, 3, 3, 255, 255},
        c{{1, 15}, 0, 3, 3, 255, 255};
    FillDoubleTextured(a, b, c, 0, 16, env.data(), white.data(), cv.Target());
    EXPECT_EQ(cv.Pixel(4, 4), 0xFF0F1F2Fu);     // c x 255 >> 8 = c - 1
    // ev (the EnvMap row) from 0 at the top corner to 10 at the bottom row:
    // the side step is round(10 x 255 x rcp(10)) = 255, so row 9 reads EnvMap
    // row 2295 >> 8 = 8, not 9. The EnvMap's blue names its row; white
    // texels give blue 8 x 255 >> 8 = 7.
    std::vector<uint32_t> rows(kMapTexels);
    for (int i = 0; i < kMapTexels; ++i)
        rows[i] = uint32_t(i >> kMapShift) & 0xFF;
    const DoubleTexturedCorner top{{2, 0}, 0, 0, 0, 0, 0}, left{{0, 10}, 0, 0, 0, 0, 10},
        right{{8, 10}, 0, 0, 0, 0, 10};
    Canvas ramp(16, 12);
    FillDoubleTextured(top, left, right, 0, 12, rows.data(), white.data(), ramp.Target());
    EXPECT_EQ(ramp.Pixel(2, 9), 0xFF000007u);
}

std::string Describe(const DoubleTexturedSpan& s)
{
    auto end = [](const DoubleTexturedEnd& e) {
        return "{" + std::to_string(e.x) + ", " + std::to_string(e.u) + ", " + std::to_string(e.v) + ", " +
               std::to_string(e.eu) + ", " + std::to_string(e.ev) + ", " + std::to_string(e.depth) + "}";
    };
    return "DoubleTexturedSpan{" + std::to_string(s.y) + ", " + end(s.first) + ", " + end(s.second) + ", 0, 3}";
}

TEST(SpanDoubleTextured, FourWideMatchesScalarRule)
{
    const std::vector<uint32_t> texture = RandomTable(5), env = RandomTable(6);
    auto make = [](std::mt19937& rng) {
        std::uniform_int_distribution<int32_t> depth(-40000, 40000), coord(-600 * 256, 600 * 256);
        auto end = [&] {
            return DoubleTexturedEnd{RandomSpanX(rng, 64), coord(rng), coord(rng), coord(rng), coord(rng), depth(rng)};
        };
        return DoubleTexturedSpan{int32_t(rng() % 4), end(), end(), 0, 3};
    };
    EXPECT_TRUE(SpanFormsAgree<DoubleTexturedSpan>(
        20000, 7, Canvas(64, 4), make,
        [&](const DoubleTexturedSpan& s, const RasterTarget& t) { SpanDoubleTextured(s, env.data(), texture.data(), t); },
        [&](const DoubleTexturedSpan& s, const RasterTarget& t) {
            SpanDoubleTexturedScalar(s, env.data(), texture.data(), t);
        },
        [](const DoubleTexturedSpan& s) { return Describe(s); }, -40000, 40000));
}

// The 16-bit lane product of four pixels equals the byte rule for every pair
// of channel values.
TEST(SpanGouraudTextured, ChannelProductMatchesTheByteRuleForEveryPair)
{
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t b = 0; b < 256; b += 4) {
            alignas(16) uint32_t x[4], y[4], out[4];
            for (uint32_t i = 0; i < 4; ++i) {
                x[i] = a * 0x01010101u ^ (i << 8);
                y[i] = (b + i) | ((255 - b - i) << 8) | (a << 16) | ((a ^ b) << 24);
            }
            StoreAlignedI(out, ModulatePixels(LoadAlignedI(x), LoadAlignedI(y)));
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(out[i], ModulatePixel(x[i], y[i])) << a << " x " << b + i;
        }
    }
}

} // namespace

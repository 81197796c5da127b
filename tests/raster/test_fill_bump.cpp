// The bump fillers of models 4 and 8: the neighbour slopes and their wrap,
// the exchanged EnvMap axes, the black pixel off the map, the texture
// product, the 255 side steps of model 8, and the four-wide spans.
#include "base/maps.h"
#include "materials/bump_slopes.h"
#include "raster/bump_lookup.h"
#include "raster/fill_bump.h"
#include "raster/fill_bump_textured.h"
#include "test_fill_canvas.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct BumpFixture {
    std::vector<uint8_t> heights = std::vector<uint8_t>(kMapTexels, 100);
    std::vector<uint32_t> env = std::vector<uint32_t>(kMapTexels);
    std::vector<uint32_t> texture = std::vector<uint32_t>(kMapTexels, 0xFFFFFFFFu);
    BumpFixture()
    {
        for (int i = 0; i < kMapTexels; ++i)
            env[i] = uint32_t(i) | 0xFF000000u;     // names its row and column
    }
    uint8_t& Height(int row, int column) { return heights[MapIndex(row, column)]; }
    BumpTables Tables() const { return BumpTables{heights.data(), env.data()}; }
    BumpTexturedTables TexturedTables() const { return BumpTexturedTables{heights.data(), env.data(), texture.data()}; }
};

// A one-pixel row at texture (tu, tv) and environment (eu, ev), whole texels.
BumpSpan OnePixel(int tu, int tv, int eu, int ev)
{
    const BumpEnd e{0, tu * 256, tv * 256, eu * 256, ev * 256, 0};
    BumpEnd f = e;
    f.x = 1;
    return BumpSpan{0, e, f, 0, 1};
}

BumpTexturedSpan OnePixelTextured(int tu, int tv, int eu, int ev)
{
    const BumpTexturedEnd e{0, tu * 256, tv * 256, eu * 256, ev * 256, 0, tu * 256, tv * 256};
    BumpTexturedEnd f = e;
    f.x = 1;
    return BumpTexturedSpan{0, e, f, 0, 1};
}

TEST(SpanBump, SlopeShiftsTheEnvironmentLookup)
{
    struct Case {
        const char* what;
        int tu, tv;
        std::vector<std::array<int, 3>> heights;    // row, column, height
        int row, column;                            // EnvMap texel expected, -1: black
    } cases[] = {
        // eu = 40 selects the row and ev = 70 the column: model 3's axes exchanged.
        {"flat", 9, 9, {}, 40, 70},
        {"left neighbour higher: one column right", 9, 9, {{9, 8, 101}}, 40, 71},
        {"right neighbour higher: one column left", 9, 9, {{9, 10, 102}}, 40, 68},
        {"upper neighbour higher: rows down", 9, 9, {{8, 9, 103}}, 43, 70},
        {"lower neighbour higher: rows up", 9, 9, {{10, 9, 104}}, 36, 70},
        {"column 0: the left neighbour is the previous row's last texel", 0, 9, {{8, 511, 105}}, 40, 75},
        {"row 0: the upper neighbour is in the last row", 9, 0, {{511, 9, 106}}, 46, 70},
        {"texel 0: the left neighbour is the table's last texel", 0, 0, {{511, 511, 107}}, 40, 77},
        {"pushed past row 511: black", 9, 9, {{8, 9, 255}, {10, 9, 0}}, -1, -1},
    };
    for (const Case& c : cases) {
        for (bool scalar : {false, true}) {
            BumpFixture f;
            for (auto [r, col, h] : c.heights)
                f.Height(r, col) = uint8_t(h);
            Canvas cv(4, 1);
            const int eu = c.row == -1 ? 300 : 40;
            const BumpSpan s = OnePixel(c.tu, c.tv, eu, 70);
            (scalar ? SpanBumpScalar : SpanBump)(s, f.Tables(), cv.Target());
            const uint32_t want = c.row < 0 ? 0u : f.env[MapIndex(c.row, c.column)];
            EXPECT_EQ(cv.Pixel(0, 0), want) << c.what;
            EXPECT_EQ(cv.Depth(0, 0), 0) << c.what << ": the depth is stored in either case";
        }
    }
}

TEST(SpanBumpTextured, MultipliesTheShiftedTexelByTheTexture)
{
    BumpFixture f;
    Canvas cv(4, 1);
    SpanBumpTextured(OnePixelTextured(9, 9, 40, 70), f.TexturedTables(), cv.Target());
    // White texels: every byte e x 255 >> 8; EnvMap texel 40 x 512 + 70 = 0xFF005046.
    EXPECT_EQ(cv.Pixel(0, 0), 0xFE004F45u);
    f.texture[MapIndex(9, 9)] = 0;
    Canvas black(4, 1);
    SpanBumpTextured(OnePixelTextured(9, 9, 40, 70), f.TexturedTables(), black.Target());
    EXPECT_EQ(black.Pixel(0, 0), 0u);
    EXPECT_EQ(black.Depth(0, 0), 0);
}

// Model 8 steps x by round(dx x 255 / dy) too: the long side of this flat
// bottom triangle reaches 2, 2.99, 3.99, 4.98 instead of 2, 3, 4, 5.
TEST(FillBumpTextured, SidesFallShortOfTheLowerCorner)
{
    BumpFixture f;
    Canvas cv(10, 8);
    auto corner = [](int x, int y) { return BumpTexturedCorner{{int16_t(x), int16_t(y)}, 0, 5, 5, 40, 70, 5, 5}; };
    FillBumpTextured(corner(2, 2), corner(2, 6), corner(6, 6), 0, 8, f.TexturedTables(), cv.Target());
    EXPECT_EQ(cv.Mask(0, 8), "..........|..........|..........|..........|..#.......|..##......|..........|..........");
}

// The four-lane lookup, its range mask included, equals the scalar one for
// every environment coordinate around the map and slopes of either sign.
TEST(SpanBump, FourWideLookupMatchesTheScalarOneEverywhere)
{
    BumpFixture f;
    std::mt19937 rng(31);
    for (uint8_t& h : f.heights)
        h = uint8_t(rng() % 9);
    for (int eu = -8; eu < 524; ++eu) {
        for (int ev = -8; ev < 524; ev += 4) {
            const int tu = (eu * 7 + ev) & 511, tv = (ev * 3 + eu) & 511;
            I32x4 onMap;
            alignas(16) uint32_t lanes[4];
            StoreAlignedI(lanes, BumpedEnvTexels(f.heights.data(), f.env.data(), Splat(tu * 256),
                                                 Splat(tv * 256) + Lanes0123() * Splat(256), Splat(eu * 256),
                                                 Splat(ev * 256) + Lanes0123() * Splat(256), onMap));
            for (int i = 0; i < 4; ++i) {
                bool scalarOnMap;
                const uint32_t want = BumpedEnvTexel(f.heights.data(), f.env.data(), tu * 256, (tv + i) * 256,
                                                     eu * 256, (ev + i) * 256, scalarOnMap);
                ASSERT_EQ(lanes[i], want) << "eu " << eu << " ev " << ev + i;
            }
        }
    }
}

template <typename Span> Span RandomBumpSpan(std::mt19937& rng)
{
    std::uniform_int_distribution<int32_t> depth(-40000, 40000), tex(-600 * 256, 600 * 256), env(-10 * 256, 520 * 256);
    Span s{};
    s.y = int32_t(rng() % 4);
    s.ystart = 0;
    s.yend = 3;
    for (auto* e : {&s.first, &s.second}) {
        e->x = RandomSpanX(rng, 64);
        e->tu = tex(rng);
        e->tv = tex(rng);
        e->eu = env(rng);
        e->ev = env(rng);
        e->depth = depth(rng);
        if constexpr (requires { e->tu2; }) {
            e->tu2 = e->tu;
            e->tv2 = e->tv;
        }
    }
    return s;
}

template <typename Span> std::string DescribeBump(const Span& s)
{
    std::string out = "{" + std::to_string(s.y);
    for (const auto* e : {&s.first, &s.second})
        out += ", {" + std::to_string(e->x) + ", " + std::to_string(e->tu) + ", " + std::to_string(e->tv) + ", " +
               std::to_string(e->eu) + ", " + std::to_string(e->ev) + ", " + std::to_string(e->depth) + "}";
    return out + "}";
}

TEST(SpanBump, FourWideMatchesScalarRule)
{
    BumpFixture f;
    std::mt19937 rng(8);
    for (uint8_t& h : f.heights)
        h = uint8_t(rng());     // steep random slopes: many lookups leave the map
    EXPECT_TRUE(SpanFormsAgree<BumpSpan>(
        20000, 9, Canvas(64, 4), RandomBumpSpan<BumpSpan>,
        [&](const BumpSpan& s, const RasterTarget& t) { SpanBump(s, f.Tables(), t); },
        [&](const BumpSpan& s, const RasterTarget& t) { SpanBumpScalar(s, f.Tables(), t); },
        DescribeBump<BumpSpan>, -40000, 40000));
}

TEST(SpanBumpTextured, FourWideMatchesScalarRule)
{
    BumpFixture f;
    std::mt19937 rng(10);
    for (uint8_t& h : f.heights)
        h = uint8_t(rng() % 32);
    for (uint32_t& t : f.texture)
        t = uint32_t(rng());
    EXPECT_TRUE(SpanFormsAgree<BumpTexturedSpan>(
        20000, 11, Canvas(64, 4), RandomBumpSpan<BumpTexturedSpan>,
        [&](const BumpTexturedSpan& s, const RasterTarget& t) { SpanBumpTextured(s, f.TexturedTables(), t); },
        [&](const BumpTexturedSpan& s, const RasterTarget& t) { SpanBumpTexturedScalar(s, f.TexturedTables(), t); },
        DescribeBump<BumpTexturedSpan>, -40000, 40000));
}

// The frame's rows read gh and gv from the slope table built with the
// BumpMap; they must draw what the scalar rule draws from the heights, with
// steep random slopes and texture coordinates wrapping around the map.
TEST(SpanBump, FourWideFromTheSlopeTableMatchesScalarRule)
{
    BumpFixture f;
    std::mt19937 rng(12);
    for (uint8_t& h : f.heights)
        h = uint8_t(rng());
    for (uint32_t& t : f.texture)
        t = uint32_t(rng());
    std::vector<uint32_t> slopes(kMapTexels);
    BuildBumpSlopes(f.heights.data(), slopes.data());
    BumpTables tables = f.Tables();
    tables.slopes = slopes.data();
    BumpTexturedTables texturedTables = f.TexturedTables();
    texturedTables.slopes = slopes.data();
    EXPECT_TRUE(SpanFormsAgree<BumpSpan>(
        20000, 13, Canvas(64, 4), RandomBumpSpan<BumpSpan>,
        [&](const BumpSpan& s, const RasterTarget& t) { SpanBump(s, tables, t); },
        [&](const BumpSpan& s, const RasterTarget& t) { SpanBumpScalar(s, f.Tables(), t); },
        DescribeBump<BumpSpan>, -40000, 40000));
    EXPECT_TRUE(SpanFormsAgree<BumpTexturedSpan>(
        20000, 14, Canvas(64, 4), RandomBumpSpan<BumpTexturedSpan>,
        [&](const BumpTexturedSpan& s, const RasterTarget& t) { SpanBumpTextured(s, texturedTables, t); },
        [&](const BumpTexturedSpan& s, const RasterTarget& t) { SpanBumpTexturedScalar(s, f.TexturedTables(), t); },
        DescribeBump<BumpTexturedSpan>, -40000, 40000));
}

} // namespace

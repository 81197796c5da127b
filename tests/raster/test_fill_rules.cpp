// The rules every triangle filler shares: coverage (top row and left column
// drawn, bottom row and right column not), corner order, band clipping and
// shared sides, checked for each filler through one table.
#include "base/maps.h"
#include "raster/fill_bump.h"
#include "raster/fill_bump_textured.h"
#include "raster/fill_double_textured.h"
#include "raster/fill_flat.h"
#include "raster/fill_flat_float_depth.h"
#include "raster/fill_gouraud.h"
#include "raster/fill_gouraud_textured.h"
#include "raster/fill_textured.h"
#include "test_fill_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>

namespace {

// Every attribute any filler takes, so one corner record can feed them all.
struct TestCorner {
    ScreenVertex p;
    int16_t depth;
    uint16_t blue, green, red;
    int16_t u, v, eu, ev;
};

using Draw = std::function<void(Canvas&, const TestCorner&, const TestCorner&, const TestCorner&, int, int)>;

struct FillerCase {
    const char* name;
    bool floatDepth;        // draws the whole view; the band does not apply
    bool slopes255;         // side steps of delta x 255 / dy: coverage of its own
    Draw draw;
};

GouraudCorner AsGouraud(const TestCorner& c) { return {c.p, c.depth, c.blue, c.green, c.red}; }

// Tables whose texels are never 0, and a flat bump map (no slope anywhere).
struct Tables {
    std::vector<uint32_t> texels = std::vector<uint32_t>(kMapTexels);
    std::vector<uint8_t> heights = std::vector<uint8_t>(kMapTexels, 100);
    Tables()
    {
        for (int i = 0; i < kMapTexels; ++i)
            texels[i] = uint32_t(i) * 2654435761u | 0x80808080u;
    }
};
const Tables& SharedTables()
{
    static const Tables t;
    return t;
}

const std::vector<FillerCase>& Fillers()
{
    static const std::vector<FillerCase> cases = {
        {"FillGouraud", false, false,
         [](Canvas& cv, const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1) {
             FillGouraud(AsGouraud(a), AsGouraud(b), AsGouraud(c), y0, y1, cv.Target());
         }},
        {"FillFlat", false, false,
         [](Canvas& cv, const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1) {
             FillFlat({a.p, a.depth}, {b.p, b.depth}, {c.p, c.depth}, y0, y1, 0x123456, cv.Target());
         }},
        {"FillTextured", false, false,
         [](Canvas& cv, const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1) {
             auto t = [](const TestCorner& k) { return TexturedCorner{k.p, k.depth, k.u, k.v}; };
             FillTextured(t(a), t(b), t(c), y0, y1, SharedTables().texels.data(), cv.Target());
         }},
        {"FillGouraudTextured", false, false,
         [](Canvas& cv, const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1) {
             auto g = [](const TestCorner& k) {
                 return GouraudTexturedCorner{k.p, k.depth, k.blue, k.green, k.red, k.u, k.v};
             };
             FillGouraudTextured(g(a), g(b), g(c), y0, y1, SharedTables().texels.data(), cv.Target());
         }},
        {"FillDoubleTextured", false, false,
         [](Canvas& cv, const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1) {
             auto d = [](const TestCorner& k) { return DoubleTexturedCorner{k.p, k.depth, k.u, k.v, k.eu, k.ev}; };
             FillDoubleTextured(d(a), d(b), d(c), y0, y1, SharedTables().texels.data(),
                                SharedTables().texels.data(), cv.Target());
         }},
        {"FillBump", false, false,
         [](Canvas& cv, const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1) {
             auto d = [](const TestCorner& k) { return BumpCorner{k.p, k.depth, k.u, k.v, k.eu, k.ev}; };
             FillBump(d(a), d(b), d(c), y0, y1, BumpTables{SharedTables().heights.data(), SharedTables().texels.data()},
                      cv.Target());
         }},
        {"FillBumpTextured", false, true,
         [](Canvas& cv, const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1) {
             auto d = [](const TestCorner& k) {
                 return BumpTexturedCorner{k.p, k.depth, k.u, k.v, k.eu, k.ev, k.u, k.v};
             };
             const Tables& t = SharedTables();
             FillBumpTextured(d(a), d(b), d(c), y0, y1,
                              BumpTexturedTables{t.heights.data(), t.texels.data(), t.texels.data()}, cv.Target());
         }},
        {"FillFlatFloatDepth", true, false,
         [](Canvas& cv, const TestCorner& a, const TestCorner& b, const TestCorner& c, int, int) {
             FillFlatFloatDepth({a.p, a.depth * 0.37f}, {b.p, b.depth * 0.37f}, {c.p, c.depth * 0.37f}, 0x123456,
                                cv.Target());
         }},
    };
    return cases;
}

Canvas MakeCanvas(const FillerCase& f, int w, int h) { return f.floatDepth ? Canvas::FloatDepth(w, h) : Canvas(w, h); }

TestCorner Corner(int x, int y)
{
    return TestCorner{ScreenVertex{int16_t(x), int16_t(y)}, 100, 200, 150, 100, 10, 20, 255, 255};
}

TestCorner RandomCorner(std::mt19937& rng, int lo, int hi)
{
    std::uniform_int_distribution<int> xy(lo, hi), level(0, 255), depth(-3000, 3000), tex(0, 511);
    return TestCorner{ScreenVertex{int16_t(xy(rng)), int16_t(xy(rng))},
                      int16_t(depth(rng)),
                      uint16_t(level(rng)),
                      uint16_t(level(rng)),
                      uint16_t(level(rng)),
                      int16_t(tex(rng)),
                      int16_t(tex(rng)),
                      int16_t(tex(rng)),
                      int16_t(tex(rng))};
}

struct CoverageCase {
    const char* shape;
    std::array<std::array<int, 2>, 3> corners;
    const char* rows;   // rows 0 .. 7 of a 10 x 8 view
};

// Worked by hand from the side steps (all exact or positive, so every
// filler's rounding gives the same ends).
const CoverageCase kCoverage[] = {
    {"flat top: drawn by the second half only", {{{2, 2}, {6, 2}, {2, 6}}},
     "..........|..........|..####....|..###.....|..##......|..#.......|..........|.........."},
    {"flat bottom: drawn by the first half only", {{{2, 2}, {2, 6}, {6, 6}}},
     "..........|..........|..........|..#.......|..##......|..###.....|..........|.........."},
    {"general: the short side turns at V1", {{{1, 1}, {8, 3}, {3, 7}}},
     "..........|..........|.###......|.#######..|.#####....|..###.....|..##......|.........."},
    {"all corners on one row", {{{1, 3}, {8, 3}, {5, 3}}},
     "..........|..........|..........|..........|..........|..........|..........|.........."},
    {"sloped long side: x rounds toward minus infinity", {{{0, 0}, {9, 0}, {9, 7}}},
     "#########.|.########.|..#######.|...######.|.....####.|......###.|.......##.|.........."},
};

TEST(FillRules, CoverageFixtures)
{
    for (const FillerCase& f : Fillers()) {
        if (f.slopes255)
            continue;
        for (const CoverageCase& c : kCoverage) {
            Canvas cv = MakeCanvas(f, 10, 8);
            f.draw(cv, Corner(c.corners[0][0], c.corners[0][1]), Corner(c.corners[1][0], c.corners[1][1]),
                   Corner(c.corners[2][0], c.corners[2][1]), 0, 8);
            EXPECT_EQ(cv.Mask(0, 8), c.rows) << f.name << ": " << c.shape;
        }
    }
}

// Any order of the same three corners gives the same picture: ordering keeps
// equal rows in order and every side is stepped from its upper corner, so
// only which end of a row comes first can change, and the span swaps ends.
TEST(FillRules, CornerOrderDoesNotChangeThePicture)
{
    std::mt19937 rng(1234);
    for (const FillerCase& f : Fillers()) {
        for (int trial = 0; trial < 300; ++trial) {
            std::array<TestCorner, 3> c = {RandomCorner(rng, -8, 40), RandomCorner(rng, -8, 40),
                                           RandomCorner(rng, -8, 40)};
            if (trial % 3 == 0)
                c[1].p.y = c[0].p.y;    // flat tops and bottoms often
            if (trial % 3 == 1)
                c[2].p.y = c[1].p.y;
            Canvas first = MakeCanvas(f, 32, 32);
            f.draw(first, c[0], c[1], c[2], 0, 32);
            std::array<int, 3> order = {0, 1, 2};
            while (std::next_permutation(order.begin(), order.end())) {
                Canvas other = MakeCanvas(f, 32, 32);
                f.draw(other, c[order[0]], c[order[1]], c[order[2]], 0, 32);
                ASSERT_TRUE(first == other) << f.name << " trial " << trial << " order " << order[0] << order[1]
                                            << order[2] << ": " << FirstDifference(first, other);
            }
        }
    }
}

// Two bands drawn one after the other give the picture of one band over the
// whole view, and a band never writes outside its rows.
TEST(FillRules, BandsSplitWithoutGapOrOverlap)
{
    std::mt19937 rng(99);
    for (const FillerCase& f : Fillers()) {
        if (f.floatDepth)
            continue;
        for (int trial = 0; trial < 400; ++trial) {
            const TestCorner a = RandomCorner(rng, -20, 52), b = RandomCorner(rng, -20, 52),
                             c = RandomCorner(rng, -20, 52);
            const int split = trial % 2 ? 16 : std::uniform_int_distribution<int>(0, 32)(rng);
            Canvas whole = MakeCanvas(f, 32, 32);
            f.draw(whole, a, b, c, 0, 32);
            Canvas top = MakeCanvas(f, 32, 32);
            f.draw(top, a, b, c, 0, split);
            const Canvas blank = MakeCanvas(f, 32, 32);
            for (int y = split; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    ASSERT_EQ(top.Pixel(x, y), blank.Pixel(x, y)) << f.name << " wrote row " << y << " outside its band";
            f.draw(top, a, b, c, split, 32);
            ASSERT_TRUE(whole == top) << f.name << " trial " << trial << " split " << split << ": "
                                      << FirstDifference(whole, top);
        }
    }
}

// The two halves of a convex quad split along a diagonal share that side's x
// on every row, so no pixel is drawn by both; an axis-aligned rectangle is
// covered exactly, right column and bottom row excluded.
TEST(FillRules, SharedSideDrawnOnce)
{
    std::mt19937 rng(7);
    for (const FillerCase& f : Fillers()) {
        for (int trial = 0; trial < 300; ++trial) {
            std::uniform_real_distribution<double> angle(0, 6.2831853), radius(4, 20);
            std::array<double, 4> t;
            for (double& a : t)
                a = angle(rng);
            std::sort(t.begin(), t.end());
            const double r = radius(rng);
            std::array<TestCorner, 4> q;
            for (int k = 0; k < 4; ++k)
                q[k] = Corner(int(16 + r * std::cos(t[k])), int(16 + 0.8 * r * std::sin(t[k])));
            // Rounding to pixels can bend the quad; only strictly convex ones
            // have halves on opposite sides of the diagonal.
            bool convex = true;
            for (int k = 0; k < 4; ++k) {
                const ScreenVertex a = q[k].p, b = q[(k + 1) % 4].p, c = q[(k + 2) % 4].p;
                convex = convex && (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) > 0;
            }
            if (!convex)
                continue;
            Canvas one = MakeCanvas(f, 32, 32), two = MakeCanvas(f, 32, 32);
            f.draw(one, q[0], q[1], q[2], 0, 32);
            f.draw(two, q[0], q[2], q[3], 0, 32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    ASSERT_FALSE(one.Pixel(x, y) != 0 && two.Pixel(x, y) != 0)
                        << f.name << " trial " << trial << " draws (" << x << ", " << y << ") twice; quad " << q[0].p.x << ","
                        << q[0].p.y << " " << q[1].p.x << "," << q[1].p.y << " " << q[2].p.x << "," << q[2].p.y << " "
                        << q[3].p.x << "," << q[3].p.y << "\n" << one.Mask(0, 32) << "\n" << two.Mask(0, 32);
        }
        const int x0 = 3, y0 = 2, x1 = 27, y1 = 19;
        Canvas rect = MakeCanvas(f, 32, 32);
        f.draw(rect, Corner(x0, y0), Corner(x1, y0), Corner(x1, y1), 0, 32);
        f.draw(rect, Corner(x0, y0), Corner(x1, y1), Corner(x0, y1), 0, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(rect.Pixel(x, y) != 0, x >= x0 && x < x1 && y >= y0 && y < y1)
                    << f.name << " at (" << x << ", " << y << ")";
    }
}

// Rows reaching past the right edge stop at W - 1 without spilling into the
// next row; corners far outside the view (saturated coordinates) are clipped.
TEST(FillRules, ClipsToTheView)
{
    for (const FillerCase& f : Fillers()) {
        Canvas huge = MakeCanvas(f, 8, 6);
        f.draw(huge, Corner(-30000, -30000), Corner(32767, 2), Corner(-32768, 32767), 0, 6);
        EXPECT_EQ(huge.Mask(0, 6), "########|########|########|########|########|########") << f.name;
        Canvas wide = MakeCanvas(f, 8, 6);
        f.draw(wide, Corner(5, 1), Corner(40, 1), Corner(8, 3), 0, 6);
        EXPECT_EQ(wide.Mask(0, 6), "........|.....###|......##|........|........|........") << f.name;
    }
}

} // namespace

// The depth pre-passes: the nearest depth (models 17, 18) and the four
// nearest (model 19) per pixel.
#include "render/depth_prepass.h"
#include "test_phong_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

constexpr float kClear = 6000.1f;

// A flat triangle over most of a 16 x 16 view at depth z.
void DrawFlat(SmallView& v, float z, bool lists)
{
    const PerPixelCorner a = Corner(1, 1, z), b = Corner(15, 1, z), c = Corner(1, 15, z);
    if (lists)
        DepthListTriangle(a, b, c, v.depth.data(), v.W, v.H, Band{0, v.H});
    else
        DepthOnlyTriangle(a, b, c, v.depth.data(), v.W, v.H, Band{0, v.H});
}

struct StackCase {
    std::vector<float> faces;       // depths in drawing order
    float nearest;
    float list[4];
};

TEST(DepthPrePass, NearestDepthAndFourNearestWhateverTheOrder)
{
    const StackCase cases[] = {
        {{10.f, -5.f}, -5.f, {-5.f, 10.f, kClear, kClear}},
        {{-5.f, 10.f}, -5.f, {-5.f, 10.f, kClear, kClear}},
        {{6.f, 5.f, 4.f, 3.f, 2.f, 1.f}, 1.f, {1.f, 2.f, 3.f, 4.f}},
        {{1.f, 6.f, 3.f, 5.f, 2.f, 4.f}, 1.f, {1.f, 2.f, 3.f, 4.f}},
        {{7.f, 7.f}, 7.f, {7.f, 7.f, kClear, kClear}},
        {{7.f, 3.f, 7.f, 7.f, 7.f}, 3.f, {3.f, 7.f, 7.f, 7.f}},
    };
    for (const StackCase& c : cases) {
        SmallView only(16, 16), lists(16, 16);
        for (float z : c.faces) {
            DrawFlat(only, z, false);
            DrawFlat(lists, z, true);
        }
        EXPECT_EQ(c.nearest, only.Depth(4, 4));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.list[i], lists.List(4, 4)[i]) << "entry " << i << " after " << c.faces.size() << " faces";
        EXPECT_EQ(kClear, only.Depth(14, 14)) << "outside the triangle";
    }
}

TEST(DepthPrePass, RowZeroAndFacesAboveTheViewLeaveTheBuffersAsTheyWere)
{
    struct Tri {
        int x0, y0, x1, y1, x2, y2;
    };
    const Tri tris[] = {
        {0, 0, 15, 0, 8, 1},       // covers row 0 only
        {0, -9, 15, -9, 8, 0},     // ends on row 0
        {-9, 3, -2, 8, -5, 12},    // left of the view
        {2, 16, 9, 20, 5, 30},     // below it
    };
    for (const Tri& t : tris) {
        SmallView only(16, 16), lists(16, 16);
        const PerPixelCorner a = Corner(t.x0, t.y0, 1.f), b = Corner(t.x1, t.y1, 1.f), c = Corner(t.x2, t.y2, 1.f);
        DepthOnlyTriangle(a, b, c, only.depth.data(), 16, 16, Band{0, 16});
        DepthListTriangle(a, b, c, lists.depth.data(), 16, 16, Band{0, 16});
        EXPECT_EQ(SmallView(16, 16).depth, only.depth);
        EXPECT_EQ(SmallView(16, 16).depth, lists.depth);
    }
}

// A row starting left of the view has its depth at column 0 advanced by the
// columns cut off, once: z1 + (-x1) dz, then one step per pixel.
TEST(DepthPrePass, ARowStartingLeftOfTheViewAdvancesItsDepthToColumnZero)
{
    SmallView only(16, 8), lists(16, 8);
    const PerPixelCorner a = Corner(-10, 2, 0.3f), b = Corner(30, 2, 7.1f), c = Corner(-10, 6, 0.3f);
    DepthOnlyTriangle(a, b, c, only.depth.data(), 16, 8, Band{0, 8});
    DepthListTriangle(a, b, c, lists.depth.data(), 16, 8, Band{0, 8});
    const float dz = (7.1f - 0.3f) / 40.f;
    const float atZero = 0.3f + 10.f * dz;
    EXPECT_EQ(atZero, only.Depth(0, 2));
    EXPECT_EQ(atZero + dz, only.Depth(1, 2));
    EXPECT_EQ(atZero, lists.List(0, 2)[0]);
    EXPECT_EQ(kClear, lists.List(0, 2)[1]);
}

// Drawn rect by rect, every pixel gets the depth of the walk over the whole
// view: a row entering a rect from the left steps its depth pixel by pixel
// up to the rect's first column. Pixels outside the rect are left alone.
TEST(DepthPrePass, EachRectGetsTheDepthsOfTheWholeView)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> x(-12, 40), y(-4, 14);
    std::uniform_real_distribution<float> z(-30.f, 30.f);
    const ClipRect rects[] = {{0, 12, 0, 7}, {0, 12, 7, 28}, {3, 5, 9, 10}, {5, 12, 27, 28}, {0, 1, 0, 28}};
    for (int trial = 0; trial < 40; ++trial) {
        PerPixelCorner tri[6];
        for (PerPixelCorner& c : tri)
            c = Corner(x(rng), y(rng), z(rng));
        for (bool lists : {false, true}) {
            SmallView whole(28, 12);
            auto draw = [&](SmallView& v, ClipRect r) {
                for (int t = 0; t < 6; t += 3) {
                    if (lists)
                        DepthListTriangle(tri[t], tri[t + 1], tri[t + 2], v.depth.data(), v.W, v.H, r);
                    else
                        DepthOnlyTriangle(tri[t], tri[t + 1], tri[t + 2], v.depth.data(), v.W, v.H, r);
                }
            };
            draw(whole, whole.Whole());
            for (const ClipRect& r : rects) {
                SmallView part(28, 12);
                draw(part, r);
                const int floats = lists ? 4 : 1;
                for (int py = 0; py < 12; ++py)
                    for (int px = 0; px < 28; ++px) {
                        const bool inside = py >= r.ystart && py < r.yend && px >= r.xstart && px < r.xend;
                        for (int i = 0; i < floats; ++i) {
                            const size_t at = size_t(floats) * (size_t(py) * 28 + px) + i;
                            ASSERT_EQ(inside ? whole.depth[at] : kClear, part.depth[at])
                                << "trial " << trial << (lists ? " lists" : " nearest") << ", rect x " << r.xstart
                                << ".." << r.xend << " y " << r.ystart << ".." << r.yend << ", pixel " << px << ","
                                << py << " entry " << i;
                        }
                    }
            }
        }
    }
}

// The pre-pass walks the depth alone; the per-pixel walk on all four
// lanes is its rule. Corners far outside the view (long sides, the clip at
// column 0), rows entering a rect from the left, slopes of every sign and
// non-zero normals and texel coordinates in the other lanes.
TEST(DepthPrePass, TheDepthWalkGivesTheBitsOfTheFourLaneWalk)
{
    std::mt19937 rng(23);
    constexpr int kW = 40, kH = 30;
    std::uniform_int_distribution<int> near(-20, 60), far(-30000, 30000);
    std::uniform_real_distribution<float> z(-3000.f, 3000.f), other(-2.f, 600.f);
    const ClipRect rects[] = {{0, kH, 0, kW}, {0, 15, 20, kW}, {15, kH, 0, 20}, {4, 9, 13, 14}, {7, 26, 33, kW}};
    for (int trial = 0; trial < 300; ++trial) {
        PerPixelCorner tri[9];
        for (PerPixelCorner& c : tri) {
            const bool wide = rng() % 8 == 0;
            c = Corner(wide ? far(rng) : near(rng), wide ? far(rng) / 100 : near(rng) / 2, z(rng),
                       Float3{other(rng), other(rng), other(rng)}, other(rng), other(rng));
        }
        for (bool lists : {false, true}) {
            for (const ClipRect& r : rects) {
                SmallView fast(kW, kH), rule(kW, kH);
                for (int t = 0; t < 9; t += 3) {
                    if (lists) {
                        DepthListTriangle(tri[t], tri[t + 1], tri[t + 2], fast.depth.data(), kW, kH, r);
                        DepthListTriangleRule(tri[t], tri[t + 1], tri[t + 2], rule.depth.data(), kW, kH, r);
                    } else {
                        DepthOnlyTriangle(tri[t], tri[t + 1], tri[t + 2], fast.depth.data(), kW, kH, r);
                        DepthOnlyTriangleRule(tri[t], tri[t + 1], tri[t + 2], rule.depth.data(), kW, kH, r);
                    }
                }
                ASSERT_EQ(0, std::memcmp(fast.depth.data(), rule.depth.data(), fast.depth.size() * sizeof(float)))
                    << "trial " << trial << (lists ? " lists" : " nearest") << ", rect x " << r.xstart << ".."
                    << r.xend << " y " << r.ystart << ".." << r.yend;
            }
        }
    }
}

} // namespace

namespace {

// The four-lane insertion against the rule entry by entry, on lists with
// repeated entries and depths equal to them.
TEST(DepthPrePass, TheFourLaneInsertionFollowsTheRule)
{
    std::mt19937 rng(5);
    alignas(16) float fast[4];
    for (int trial = 0; trial < 20000; ++trial) {
        float rule[4];
        for (float& d : rule)
            d = rng() % 4 == 0 ? kClear : float(int(rng() % 9) - 4);
        std::sort(rule, rule + 4);
        std::copy(rule, rule + 4, fast);
        const float z = float(int(rng() % 11) - 5) + (rng() % 3 == 0 ? 0.5f : 0.f);
        InsertIntoDepthList(rule, z);
        InsertIntoDepthList4(fast, z);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(rule[i], fast[i]) << "entry " << i << " after inserting " << z;
    }
}

} // namespace

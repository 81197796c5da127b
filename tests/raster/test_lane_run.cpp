// The textured fillers (models 3 to 8) walk their sides and rows in lanes
// and divide in double precision. Their triangles must equal the rules
// written plainly: each side quantity stepped by its own scalar rule from
// the top corner, each row drawn by the span's scalar form.
#include "base/maps.h"
#include "materials/bump_slopes.h"
#include "raster/bump_lookup.h"
#include "raster/fill_bump.h"
#include "raster/fill_bump_textured.h"
#include "raster/fill_double_textured.h"
#include "raster/fill_gouraud_textured.h"
#include "raster/fill_textured.h"
#include "raster/lane_run.h"
#include "raster/triangle_setup.h"
#include "test_fill_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <vector>

namespace {

// Every quotient DivPositiveLanes can meet is a wrapped 32-bit difference
// over a run or side length: any int32 numerator, divisors up to the 16-bit
// screen's widths and beyond. Every divisor 1 .. 65,536 with the numerators
// where truncation could slip (multiples of n and their neighbours at both
// ends of the range and near 0), and random ones.
TEST(DivPositiveLanes, EqualsTheTruncatedQuotient)
{
    std::mt19937 rng(3);
    auto check = [](int32_t n, I32x4 a) {
        const I32x4 q = DivPositiveLanes(a, n);
        const I32x4 low = DivPositiveLowLanes(a, n);
        const int32_t lanes[4] = {Lane<0>(a), Lane<1>(a), Lane<2>(a), Lane<3>(a)};
        const int32_t got[4] = {Lane<0>(q), Lane<1>(q), Lane<2>(q), Lane<3>(q)};
        for (int i = 0; i < 4; ++i)
            if (got[i] != DivPositive(lanes[i], n))
                return ::testing::AssertionFailure() << lanes[i] << " / " << n << " gave " << got[i];
        if (Lane<0>(low) != got[0] || Lane<1>(low) != got[1] || Lane<2>(low) != 0 || Lane<3>(low) != 0)
            return ::testing::AssertionFailure() << "low lanes of " << lanes[0] << ", " << lanes[1] << " / " << n;
        return ::testing::AssertionSuccess();
    };
    std::vector<int32_t> divisors;
    for (int32_t n = 1; n <= 65536; ++n)
        divisors.push_back(n);
    for (int32_t n : {100000, 1 << 20, 16777215, 16777217, 1 << 30, INT32_MAX - 1, INT32_MAX})
        divisors.push_back(n);
    const auto at = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    for (int32_t n : divisors) {
        const int64_t top = INT32_MAX / n * int64_t(n);   // the largest multiple of n
        ASSERT_TRUE(check(n, MakeI32x4(at(top), at(top - 1), at(top + 1), at(top - n + 1))));
        ASSERT_TRUE(check(n, MakeI32x4(at(-top), at(-top + 1), at(-top - 1), at(-top + n - 1))));
        ASSERT_TRUE(check(n, MakeI32x4(INT32_MIN, INT32_MAX, INT32_MIN + 1, 0)));
        ASSERT_TRUE(check(n, MakeI32x4(at(n), at(n - 1), at(-int64_t(n)), at(1 - int64_t(n)))));
        const int32_t r = int32_t(rng()), s = int32_t(rng()) >> (rng() % 24);
        ASSERT_TRUE(check(n, MakeI32x4(r, s, at(int64_t(r) / n * n), at(int64_t(s) / n * n - 1))));
    }
}

// Every attribute any of these fillers takes.
struct TestCorner {
    ScreenVertex p;
    int16_t depth;
    uint16_t blue, green, red;
    int16_t u, v, eu, ev;
};

// A side quantity's fixed-point format and per-row step rule.
enum class Rule { Truncated24_8, Truncated25_7, Approx255, Exact255 };

int32_t StartOf(Rule r, int32_t raw) { return r == Rule::Truncated25_7 ? ToFix25_7(raw) : ToFix24_8(raw); }

int32_t StepOf(Rule r, int32_t delta, int32_t dy)
{
    switch (r) {
    case Rule::Truncated24_8:
        return SideStep24_8(delta, dy);
    case Rule::Truncated25_7:
        return dy > 0 ? DivPositive(ToFix25_7(delta), dy) : 0;
    case Rule::Approx255:
        return ApproxShortStep(delta, ApproxSideFactor(dy));
    case Rule::Exact255:
        return ExactShortStep(delta, dy);
    }
    return 0;
}

struct Quantity {
    int32_t (*raw)(const TestCorner&);
    Rule rule;
};

using Values = std::vector<int32_t>;   // a side's quantities at a row, x first

// The rows of a triangle the plain way: corners ordered by row, each
// quantity at row y = its corner's value + rows x step (wrapping), the long
// side from the top corner, the short one from the top and then the middle.
void WalkPlainly(TestCorner a, TestCorner b, TestCorner c, const std::vector<Quantity>& q, int ystart, int yend,
                 const std::function<void(int, const Values&, const Values&)>& row)
{
    OrderCornersByRow(a, b, c);
    if (OutsideBand(a.p.y, c.p.y, ystart, yend))
        return;
    const size_t n = q.size();
    Values top(n), middle(n), s02(n), s01(n), s12(n), longSide(n), shortSide(n);
    for (size_t i = 0; i < n; ++i) {
        const Rule r = q[i].rule;
        top[i] = StartOf(r, q[i].raw(a));
        middle[i] = StartOf(r, q[i].raw(b));
        s02[i] = StepOf(r, q[i].raw(c) - q[i].raw(a), c.p.y - a.p.y);
        s01[i] = StepOf(r, q[i].raw(b) - q[i].raw(a), b.p.y - a.p.y);
        s12[i] = StepOf(r, q[i].raw(c) - q[i].raw(b), c.p.y - b.p.y);
    }
    for (int y = std::max<int>(a.p.y, ystart); y < std::min<int>(c.p.y, yend); ++y) {
        for (size_t i = 0; i < n; ++i) {
            longSide[i] = WrapAdd(top[i], WrapMul(s02[i], y - a.p.y));
            shortSide[i] = y < b.p.y ? WrapAdd(top[i], WrapMul(s01[i], y - a.p.y))
                                     : WrapAdd(middle[i], WrapMul(s12[i], y - b.p.y));
        }
        row(y, longSide, shortSide);
    }
}

// Random heights (steep slopes leave the EnvMap), their slope table and
// random texels.
struct Maps {
    std::vector<uint8_t> heights = std::vector<uint8_t>(kMapTexels);
    std::vector<uint32_t> slopes = std::vector<uint32_t>(kMapTexels), env = std::vector<uint32_t>(kMapTexels),
                          texture = std::vector<uint32_t>(kMapTexels);
    Maps()
    {
        std::mt19937 rng(5);
        for (uint8_t& h : heights)
            h = uint8_t(rng() % 48);
        for (uint32_t& t : env)
            t = uint32_t(rng());
        for (uint32_t& t : texture)
            t = uint32_t(rng());
        BuildBumpSlopes(heights.data(), slopes.data());
    }
    BumpTables Bump() const { return {heights.data(), env.data(), slopes.data()}; }
    BumpTexturedTables BumpTextured() const { return {heights.data(), env.data(), texture.data(), slopes.data()}; }
};
const Maps& SharedMaps()
{
    static const Maps m;
    return m;
}

int32_t X(const TestCorner& c) { return c.p.x; }
int32_t Depth(const TestCorner& c) { return c.depth; }
int32_t U(const TestCorner& c) { return c.u; }
int32_t V(const TestCorner& c) { return c.v; }
int32_t Eu(const TestCorner& c) { return c.eu; }
int32_t Ev(const TestCorner& c) { return c.ev; }
int32_t Blue(const TestCorner& c) { return c.blue; }
int32_t Green(const TestCorner& c) { return c.green; }
int32_t Red(const TestCorner& c) { return c.red; }

struct LaneFillerCase {
    const char* name;
    std::vector<Quantity> quantities;
    std::function<void(const TestCorner&, const TestCorner&, const TestCorner&, int, int, const RasterTarget&)> fill;
    // The scalar span of row y from the two sides' values.
    std::function<void(int, const Values&, const Values&, int, int, const RasterTarget&)> span;
};

const std::vector<LaneFillerCase>& LaneFillers()
{
    using R = Rule;
    static const std::vector<LaneFillerCase> cases = {
        {"FillTextured",
         {{X, R::Truncated24_8}, {U, R::Truncated24_8}, {V, R::Truncated24_8}, {Depth, R::Truncated24_8}},
         [](const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1, const RasterTarget& t) {
             auto k = [](const TestCorner& q) { return TexturedCorner{q.p, q.depth, q.u, q.v}; };
             FillTextured(k(a), k(b), k(c), y0, y1, SharedMaps().texture.data(), t);
         },
         [](int y, const Values& l, const Values& s, int y0, int y1, const RasterTarget& t) {
             auto end = [](const Values& q) { return TexturedEnd{FloorFix24_8(q[0]), q[1], q[2], q[3]}; };
             SpanTexturedScalar(TexturedSpan{y, end(l), end(s), y0, y1}, SharedMaps().texture.data(), t);
         }},
        {"FillGouraudTextured",
         {{X, R::Truncated24_8},
          {U, R::Truncated24_8},
          {V, R::Truncated24_8},
          {Blue, R::Truncated24_8},
          {Green, R::Truncated24_8},
          {Red, R::Truncated24_8},
          {Depth, R::Truncated25_7}},
         [](const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1, const RasterTarget& t) {
             auto k = [](const TestCorner& q) {
                 return GouraudTexturedCorner{q.p, q.depth, q.blue, q.green, q.red, q.u, q.v};
             };
             FillGouraudTextured(k(a), k(b), k(c), y0, y1, SharedMaps().texture.data(), t);
         },
         [](int y, const Values& l, const Values& s, int y0, int y1, const RasterTarget& t) {
             auto end = [](const Values& q) {
                 return GouraudTexturedEnd{FloorFix24_8(q[0]), q[6], q[5], q[4], q[3], q[1], q[2]};
             };
             SpanGouraudTexturedScalar(GouraudTexturedSpan{y, end(l), end(s), y0, y1}, SharedMaps().texture.data(), t);
         }},
        {"FillDoubleTextured",
         {{X, R::Truncated24_8},
          {Depth, R::Truncated24_8},
          {U, R::Approx255},
          {V, R::Approx255},
          {Eu, R::Approx255},
          {Ev, R::Approx255}},
         [](const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1, const RasterTarget& t) {
             auto k = [](const TestCorner& q) { return DoubleTexturedCorner{q.p, q.depth, q.u, q.v, q.eu, q.ev}; };
             FillDoubleTextured(k(a), k(b), k(c), y0, y1, SharedMaps().env.data(), SharedMaps().texture.data(), t);
         },
         [](int y, const Values& l, const Values& s, int y0, int y1, const RasterTarget& t) {
             auto end = [](const Values& q) {
                 return DoubleTexturedEnd{FloorFix24_8(q[0]), q[2], q[3], q[4], q[5], q[1]};
             };
             SpanDoubleTexturedScalar(DoubleTexturedSpan{y, end(l), end(s), y0, y1}, SharedMaps().env.data(),
                                      SharedMaps().texture.data(), t);
         }},
        {"FillBump",
         {{X, R::Truncated24_8},
          {Depth, R::Truncated24_8},
          {U, R::Approx255},
          {V, R::Approx255},
          {Eu, R::Approx255},
          {Ev, R::Approx255}},
         [](const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1, const RasterTarget& t) {
             auto k = [](const TestCorner& q) { return BumpCorner{q.p, q.depth, q.u, q.v, q.eu, q.ev}; };
             FillBump(k(a), k(b), k(c), y0, y1, SharedMaps().Bump(), t);
         },
         [](int y, const Values& l, const Values& s, int y0, int y1, const RasterTarget& t) {
             auto end = [](const Values& q) { return BumpEnd{FloorFix24_8(q[0]), q[2], q[3], q[4], q[5], q[1]}; };
             SpanBumpScalar(BumpSpan{y, end(l), end(s), y0, y1}, SharedMaps().Bump(), t);
         }},
        {"FillBumpTextured",
         {{X, R::Exact255},
          {Depth, R::Exact255},
          {U, R::Exact255},
          {V, R::Exact255},
          {Eu, R::Exact255},
          {Ev, R::Exact255},
          {U, R::Exact255},
          {V, R::Exact255}},
         [](const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1, const RasterTarget& t) {
             auto k = [](const TestCorner& q) {
                 return BumpTexturedCorner{q.p, q.depth, q.u, q.v, q.eu, q.ev, q.u, q.v};
             };
             FillBumpTextured(k(a), k(b), k(c), y0, y1, SharedMaps().BumpTextured(), t);
         },
         [](int y, const Values& l, const Values& s, int y0, int y1, const RasterTarget& t) {
             auto end = [](const Values& q) {
                 return BumpTexturedEnd{FloorFix24_8(q[0]), q[2], q[3], q[4], q[5], q[1], q[6], q[7]};
             };
             SpanBumpTexturedScalar(BumpTexturedSpan{y, end(l), end(s), y0, y1}, SharedMaps().BumpTextured(), t);
         }},
        // Texture coordinates of their own (the model gives the BumpMap's twice).
        {"FillBumpTexturedTwoCoordinates",
         {{X, R::Exact255},
          {Depth, R::Exact255},
          {U, R::Exact255},
          {V, R::Exact255},
          {Eu, R::Exact255},
          {Ev, R::Exact255},
          {Ev, R::Exact255},
          {Eu, R::Exact255}},
         [](const TestCorner& a, const TestCorner& b, const TestCorner& c, int y0, int y1, const RasterTarget& t) {
             auto k = [](const TestCorner& q) {
                 return BumpTexturedCorner{q.p, q.depth, q.u, q.v, q.eu, q.ev, q.ev, q.eu};
             };
             FillBumpTextured(k(a), k(b), k(c), y0, y1, SharedMaps().BumpTextured(), t);
         },
         [](int y, const Values& l, const Values& s, int y0, int y1, const RasterTarget& t) {
             auto end = [](const Values& q) {
                 return BumpTexturedEnd{FloorFix24_8(q[0]), q[2], q[3], q[4], q[5], q[1], q[6], q[7]};
             };
             SpanBumpTexturedScalar(BumpTexturedSpan{y, end(l), end(s), y0, y1}, SharedMaps().BumpTextured(), t);
         }},
    };
    return cases;
}

// Corners mostly around a view of w x h, some far outside it (long clipped
// sides, runs starting left of the view), depths over the whole 16-bit range
// at times; texture coordinates on the map (FillTextured draws nothing
// otherwise), environment coordinates also off it.
TestCorner RandomCorner(std::mt19937& rng, int w, int h)
{
    const bool far = rng() % 10 == 0;
    std::uniform_int_distribution<int> x(far ? -3000 : -30, far ? w + 3000 : w + 30),
        y(far ? -200 : -8, far ? h + 200 : h + 8), level(0, 255), tex(0, 511), env(-700, 1200);
    const int depth = rng() % 4 == 0 ? int(int16_t(rng())) : std::uniform_int_distribution<int>(-3000, 3000)(rng);
    return TestCorner{ScreenVertex{int16_t(x(rng)), int16_t(y(rng))},
                      int16_t(depth),
                      uint16_t(level(rng)),
                      uint16_t(level(rng)),
                      uint16_t(level(rng)),
                      int16_t(tex(rng)),
                      int16_t(tex(rng)),
                      int16_t(env(rng)),
                      int16_t(env(rng))};
}

// Random triangles over random depths, on a view whose width is a multiple
// of four and on one whose is not (groups stop short of its right edge), in
// the whole view and in a band.
TEST(LaneFillers, TrianglesEqualTheScalarSidesAndSpans)
{
    for (const LaneFillerCase& f : LaneFillers()) {
        SCOPED_TRACE(f.name);
        std::mt19937 rng(17);
        for (auto [w, h] : {std::pair{64, 40}, std::pair{61, 37}}) {
            for (auto [y0, y1] : {std::pair{0, h}, std::pair{7, 23}}) {
                for (int trial = 0; trial < 1500; ++trial) {
                    Canvas fast(w, h);
                    fast.RandomDepth(rng, -40000, 40000);
                    Canvas plain = fast;
                    const TestCorner a = RandomCorner(rng, w, h), b = RandomCorner(rng, w, h),
                                     c = RandomCorner(rng, w, h);
                    f.fill(a, b, c, y0, y1, fast.Target());
                    const RasterTarget t = plain.Target();
                    WalkPlainly(a, b, c, f.quantities, y0, y1, [&](int y, const Values& l, const Values& s) {
                        f.span(y, l, s, y0, y1, t);
                    });
                    ASSERT_TRUE(fast == plain) << w << " x " << h << " rows " << y0 << ".." << y1 << " trial "
                                               << trial << ": " << FirstDifference(fast, plain);
                }
            }
        }
    }
}

} // namespace

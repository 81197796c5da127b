// SpanFlat and SpanFlatFloatDepth: partial groups, the tie rules, the float
// lanes, and the four-wide forms against the scalar rules.
#include "raster/fill_flat.h"
#include "raster/fill_flat_float_depth.h"
#include "test_fill_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Describe(const FlatSpan& s)
{
    return "FlatSpan{" + std::to_string(s.y) + ", " + std::to_string(s.first.x) + ", " + std::to_string(s.first.z) + ", " +
           std::to_string(s.second.x) + ", " + std::to_string(s.second.z) + ", ...}";
}

std::string Describe(const FloatFlatSpan& s)
{
    char text[160];
    std::snprintf(text, sizeof text, "FloatFlatSpan{%d, %d, %a, %d, %a, ...}", s.y, s.x1, double(s.z1), s.x2,
                  double(s.z2));
    return text;
}

void StoreFloatDepth(Canvas& cv, int x, int y, float z) { std::memcpy(&cv.depth[size_t(y) * cv.W + x], &z, 4); }

// A row at depth 0 over stored depths of -100 (nearer), 0 (equal: the
// stored pixel stays) and 100 (farther). A row starting at column 1 of the
// 8-wide view leaves columns 5 .. 7 to the scalar rule at the right edge.
TEST(SpanFlat, OnlyPixelsThatPassChangeInAGroup)
{
    using SpanFn = void (*)(const FlatSpan&, const RasterTarget&);
    const struct {
        const char* what;
        int32_t x1;
        int32_t evenDepth, oddDepth;
        const char* mask;
    } kCases[] = {
        {"odd columns farther", 0, -100, 100, ".#.#.#.#"},
        {"odd columns equal, from column 1", 1, 100, 0, "..#.#.#."},
        {"every column equal, from column 1", 1, 0, 0, "........"},
    };
    for (const auto& c : kCases)
        for (SpanFn span : {SpanFlat, SpanFlatScalar}) {
            SCOPED_TRACE(testing::Message() << c.what << (span == SpanFlat ? ", four-wide" : ", scalar"));
            Canvas cv(8, 1);
            for (int x = 0; x < 8; ++x)
                cv.depth[x] = uint32_t(x % 2 ? c.oddDepth : c.evenDepth);
            span(FlatSpan{0, c.x1, 0, 8, 0, 0xFF00AA00, 0, 1}, cv.Target());
            EXPECT_EQ(cv.Mask(0, 1), c.mask);
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(cv.Depth(x, 0), c.mask[x] == '#' ? 0 : (x % 2 ? c.oddDepth : c.evenDepth)) << "column " << x;
            if (c.mask[3] == '#')
                EXPECT_EQ(cv.Pixel(3, 0), 0xFF00AA00u);
        }
}

TEST(SpanFlat, FourWideMatchesScalarRule)
{
    auto make = [](std::mt19937& rng) {
        std::uniform_int_distribution<int32_t> depth(-40000, 40000);
        return FlatSpan{int32_t(rng() % 4), RandomSpanX(rng, 64), depth(rng), RandomSpanX(rng, 64), depth(rng),
                        0xFF000000u | uint32_t(rng() & 0xFFFFFF), 0, 3};
    };
    EXPECT_TRUE(SpanFormsAgree<FlatSpan>(20000, 11, Canvas(64, 4), make, SpanFlat, SpanFlatScalar,
                                         [](const FlatSpan& s) { return Describe(s); }, -40000, 40000));
}

TEST(SpanFlatFloatDepth, EqualDepthKeepsTheStoredPixel)
{
    using SpanFn = void (*)(const FloatFlatSpan&, const RasterTarget&);
    for (SpanFn span : {SpanFlatFloatDepth, SpanFlatFloatDepthScalar}) {
        Canvas cv = Canvas::FloatDepth(8, 1);
        span(FloatFlatSpan{0, 0, 1.5f, 7, 1.5f, 0xFF000001}, cv.Target());
        span(FloatFlatSpan{0, 0, 1.5f, 7, 1.5f, 0xFF000002}, cv.Target());
        span(FloatFlatSpan{0, 5, std::nanf(""), 7, std::nanf(""), 0xFF000003}, cv.Target());
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(cv.Pixel(x, 0), 0xFF000001u) << "column " << x;
    }
}

// Depths come from lanes z + dz x (0, 1, 2, 3) plus 4 dz per group, not from
// a running per-pixel sum; the tail continues the next group's lanes.
TEST(SpanFlatFloatDepth, DepthsFollowTheLanesOfEachGroup)
{
    using SpanFn = void (*)(const FloatFlatSpan&, const RasterTarget&);
    for (SpanFn span : {SpanFlatFloatDepth, SpanFlatFloatDepthScalar}) {
        Canvas cv = Canvas::FloatDepth(16, 1);
        span(FloatFlatSpan{0, 0, 0.3f, 11, 0.3f + 1.1f * 11, 0xFF000001}, cv.Target());
        const float dz = FloatDepthStep(0.3f, 0.3f + 1.1f * 11, 11);
        const float stride = dz * 4.f;
        for (int x = 0; x < 11; ++x) {
            float z = 0.3f + dz * float(x % 4);
            for (int g = 0; g < x / 4; ++g)
                z = z + stride;
            EXPECT_EQ(cv.FloatDepthAt(x, 0), z) << "column " << x;
        }
    }
}

TEST(SpanFlatFloatDepth, FourWideMatchesScalarRule)
{
    auto make = [](std::mt19937& rng) {
        std::uniform_real_distribution<float> depth(-300.f, 300.f);
        return FloatFlatSpan{int32_t(rng() % 4), RandomSpanX(rng, 64), depth(rng), RandomSpanX(rng, 64), depth(rng),
                             0xFF000000u | uint32_t(rng() & 0xFFFFFF)};
    };
    // Stored depths as float bit patterns of -300 .. 300 come from the random
    // fill only for the integer range; set them as floats here instead.
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> stored(-300.f, 300.f);
    for (int trial = 0; trial < 20000; ++trial) {
        Canvas a = Canvas::FloatDepth(64, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 64; ++x)
                StoreFloatDepth(a, x, y, stored(rng));
        Canvas b = a;
        const FloatFlatSpan s = make(rng);
        SpanFlatFloatDepth(s, a.Target());
        SpanFlatFloatDepthScalar(s, b.Target());
        ASSERT_TRUE(a == b) << "trial " << trial << " " << Describe(s) << ": " << FirstDifference(a, b);
    }
}

// A row clipped on the left starts at depth1 + step x (-x1), a float product
// and then a float sum (not one rounding of the exact advance).
TEST(SpanFlatFloatDepth, LeftClipAdvancesInFloat)
{
    using SpanFn = void (*)(const FloatFlatSpan&, const RasterTarget&);
    for (SpanFn span : {SpanFlatFloatDepth, SpanFlatFloatDepthScalar}) {
        Canvas cv = Canvas::FloatDepth(8, 1);
        const float z1 = 0.1f, z2 = 977.3f;
        span(FloatFlatSpan{0, -7, z1, 6, z2, 0xFF000001}, cv.Target());
        const float step = FloatDepthStep(z1, z2, 13);
        const float advance = step * 7.f;
        EXPECT_EQ(cv.FloatDepthAt(0, 0), z1 + advance);
        EXPECT_EQ(cv.Pixel(5, 0), 0xFF000001u);
        EXPECT_EQ(cv.Pixel(6, 0), 0u);
    }
}

// The depth steps are one extended-precision difference and quotient, rounded
// once; float arithmetic rounds the difference first and lands one unit off
// here.
TEST(SpanFlatFloatDepth, DepthStepRoundsOnceFromExtendedPrecision)
{
    EXPECT_EQ(FloatDepthStep(-0x1.da66dcp+6f, 0x1.2b6cap+8f, 160), 0x1.4e6b78p+1f);
    EXPECT_EQ((0x1.2b6cap+8f - -0x1.da66dcp+6f) / 160.f, 0x1.4e6b7ap+1f);
}

// The double path of the depth step must round exactly as the extended rule:
// random depths over wide ranges, far-apart magnitudes, equal ends, and
// quotients placed on the halfway points between floats.
TEST(SpanFlatFloatDepth, DepthStepMatchesTheExtendedRuleEverywhere)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> near(-400.f, 400.f);
    std::uniform_int_distribution<int32_t> count(1, 3000), exponent(-140, 120);
    std::uniform_int_distribution<uint32_t> bits;
    auto check = [](float from, float to, int32_t n) {
        const float fast = FloatDepthStep(from, to, n), exact = FloatDepthStepExtended(from, to, n);
        return std::memcmp(&fast, &exact, 4) == 0 || (std::isnan(fast) && std::isnan(exact));
    };
    for (int i = 0; i < 1000000; ++i) {
        const int32_t n = count(rng);
        float from, to;
        switch (i % 4) {
        case 0:
            from = near(rng), to = near(rng);
            break;
        case 1:
            from = std::ldexp(near(rng), exponent(rng)), to = std::ldexp(near(rng), exponent(rng));
            break;
        case 2: {
            // to / n lands on a point halfway between two floats (or next to it).
            const float f = std::ldexp(near(rng), exponent(rng) / 4);
            const double halfway = (double(f) + double(std::nextafter(f, 1e30f))) / 2;
            from = 0.f;
            to = float(halfway * n);
            if (rng() % 2)
                to = std::nextafter(to, rng() % 2 ? 1e30f : -1e30f);
            break;
        }
        default: {
            uint32_t a = bits(rng), b = bits(rng);
            std::memcpy(&from, &a, 4);
            std::memcpy(&to, &b, 4);
        }
        }
        ASSERT_TRUE(check(from, to, n)) << std::hexfloat << "FloatDepthStep(" << from << ", " << to << ", " << n << ")";
    }
    EXPECT_TRUE(check(1.5f, 1.5f, 7));
}

} // namespace

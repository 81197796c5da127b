// SpanGouraud: left clipping, the colour clamp, the depth tie rule and the
// four-wide form against the scalar rule.
#include "raster/fill_gouraud.h"
#include "raster/span_common.h"
#include "test_fill_canvas.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string Describe(const GouraudSpan& s)
{
    auto end = [](const GouraudEnd& e) {
        return "{" + std::to_string(e.x) + ", " + std::to_string(e.depth) + ", " + std::to_string(e.blue) + ", " +
               std::to_string(e.green) + ", " + std::to_string(e.red) + "}";
    };
    return "GouraudSpan{" + std::to_string(s.y) + ", " + end(s.first) + ", " + end(s.second) + ", " +
           std::to_string(s.ystart) + ", " + std::to_string(s.yend) + "}";
}

uint8_t Blue(uint32_t p) { return uint8_t(p); }

using SpanFn = void (*)(const GouraudSpan&, const RasterTarget&);
const SpanFn kForms[] = {SpanGouraud, SpanGouraudScalar};

// From x = -10 (blue 0, depth 1000) to x = 10 (blue 200, depth 1200): r =
// 32768 / 20 = 1638, blue step (200 x 1638) >> 7 = 2559, depth step
// (51200 x 1638) >> 15 = 2559. Column 0 starts ten steps in: depth
// 256000 + 25590, blue 0 + (25590 >> 8) = 99 with the fraction dropped, so
// column 1 is 99 x 256 + 2559 = 27903 -> 108 (an unclipped walk gives 109).
TEST(SpanGouraud, LeftClipAdvancesDepthAndWholeColourLevels)
{
    for (SpanFn span : kForms) {
        Canvas cv(16, 2);
        span(GouraudSpan{1, {-10, 1000 * 256, 0, 0, 0}, {10, 1200 * 256, 200, 0, 0}, 0, 2}, cv.Target());
        EXPECT_EQ(cv.Depth(0, 1), 256000 + 25590);
        EXPECT_EQ(Blue(cv.Pixel(0, 1)), 99);
        EXPECT_EQ(Blue(cv.Pixel(1, 1)), 108);
        EXPECT_EQ(cv.Depth(9, 1), 256000 + 19 * 2559);
        EXPECT_EQ(cv.Pixel(10, 1), 0u) << "the right end column is not drawn";
    }
}

// Blue 1 to 0 over 200 columns: r = 163, step (-163) >> 7 = -2, so the
// accumulator 256 - 2k is negative from k = 129 on; it must write 0, not 255.
TEST(SpanGouraud, AccumulatorBelowZeroWritesZero)
{
    for (SpanFn span : kForms) {
        Canvas cv(256, 1);
        span(GouraudSpan{0, {0, 0, 1, 255, 0}, {200, 0, 0, 255, 0}, 0, 1}, cv.Target());
        EXPECT_EQ(Blue(cv.Pixel(0, 0)), 1);
        for (int x = 1; x < 200; ++x)
            ASSERT_EQ(Blue(cv.Pixel(x, 0)), 0) << "column " << x;
    }
}

// The signed pack to 16 bits then the unsigned pack to bytes clamp like the
// scalar rule, for every accumulator around the interesting range and at the
// 32-bit extremes.
TEST(SpanGouraud, FourWideChannelClampMatchesScalarForEveryInput)
{
    auto check = [](int32_t a) {
        const I32x4 lanes = MakeI32x4(a, WrapAdd(a, 1), WrapAdd(a, 2), WrapAdd(a, 3));
        alignas(16) uint32_t out[4];
        StoreAlignedI(out, PixelsFromChannels(lanes, Splat(WrapSub(0, a)), Splat(a ^ 0x5555)));
        for (int i = 0; i < 4; ++i) {
            const uint32_t want = PackBgr(ClampChannel(WrapAdd(a, i)), ClampChannel(WrapSub(0, a)),
                                          ClampChannel(a ^ 0x5555));
            if (out[i] != want)
                return ::testing::AssertionFailure() << "accumulator " << a << " lane " << i;
        }
        return ::testing::AssertionSuccess();
    };
    for (int32_t a = -(1 << 20); a <= (1 << 20); a += 4)
        ASSERT_TRUE(check(a));
    for (int32_t a : {INT32_MIN, INT32_MIN + 4, INT32_MAX - 3, 0x7FFF00, 0x800000 - 4, 0x10000 * 255})
        ASSERT_TRUE(check(a));
}

TEST(SpanGouraud, EqualDepthKeepsTheEarlierPixel)
{
    for (SpanFn span : kForms) {
        for (int length : {3, 9}) {
            Canvas cv(16, 1);
            span(GouraudSpan{0, {0, 500, 10, 10, 10}, {length, 500, 10, 10, 10}, 0, 1}, cv.Target());
            span(GouraudSpan{0, {0, 500, 90, 90, 90}, {length, 500, 90, 90, 90}, 0, 1}, cv.Target());
            span(GouraudSpan{0, {2, 499, 200, 200, 200}, {3, 499, 200, 200, 200}, 0, 1}, cv.Target());
            for (int x = 0; x < length; ++x)
                EXPECT_EQ(Blue(cv.Pixel(x, 0)), x == 2 ? 200 : 10) << "length " << length << " column " << x;
        }
    }
}

TEST(SpanGouraud, SwappedEndsDrawTheSameRow)
{
    const GouraudEnd a{-3, 4000, 0, 100, 255}, b{13, -9000, 255, 30, 0};
    Canvas ab(16, 1), ba(16, 1);
    SpanGouraud(GouraudSpan{0, a, b, 0, 1}, ab.Target());
    SpanGouraud(GouraudSpan{0, b, a, 0, 1}, ba.Target());
    EXPECT_TRUE(ab == ba) << FirstDifference(ab, ba);
}

TEST(SpanGouraud, FourWideMatchesScalarRule)
{
    auto make = [](std::mt19937& rng) {
        std::uniform_int_distribution<int32_t> depth(-40000, 40000), level(-40, 300);
        auto end = [&] { return GouraudEnd{RandomSpanX(rng, 64), depth(rng), level(rng), level(rng), level(rng)}; };
        return GouraudSpan{int32_t(rng() % 4), end(), end(), 0, 3};
    };
    EXPECT_TRUE(SpanFormsAgree<GouraudSpan>(20000, 5, Canvas(64, 4), make, SpanGouraud, SpanGouraudScalar, Describe,
                                            -40000, 40000));
    // Extreme values: wrapping products and accumulators far outside 0..255.
    auto wild = [](std::mt19937& rng) {
        auto any = [&] { return int32_t(rng()); };
        auto end = [&] { return GouraudEnd{RandomSpanX(rng, 64), any(), any() >> 8, any() >> 8, any() >> 8}; };
        return GouraudSpan{0, end(), end(), 0, 1};
    };
    EXPECT_TRUE(SpanFormsAgree<GouraudSpan>(5000, 6, Canvas(64, 1), wild, SpanGouraud, SpanGouraudScalar, Describe,
                                            INT32_MIN, INT32_MAX));
}

} // namespace

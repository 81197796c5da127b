// The Phong fillers of models 15 and 16, and the four-pixel forms of every
// per-pixel span against their scalar rules.
#include "raster/fill_glass.h"
#include "raster/fill_glass_textured.h"
#include "raster/fill_phong.h"
#include "raster/fill_phong_textured.h"
#include "raster/fill_weighted.h"
#include "test_phong_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

namespace {

using SpanFn = std::function<void(const PerPixelSpan&, ClipRect, const uint32_t*, const PerPixelLights&, const PerPixelTarget&)>;

struct SpanFamily {
    const char* name;
    SpanFn fourWide, scalar;
    bool depthLists;     // model 19 reads four depths per pixel
};

constexpr uint32_t kSurface = 0x00AA3333;

const SpanFamily kFamilies[] = {
    {"phong",
     [](const PerPixelSpan& s, ClipRect r, const uint32_t*, const PerPixelLights& l, const PerPixelTarget& t) {
         SpanPhong(s, r, kSurface, l, t);
     },
     [](const PerPixelSpan& s, ClipRect r, const uint32_t*, const PerPixelLights& l, const PerPixelTarget& t) {
         SpanPhongScalar(s, r, kSurface, l, t);
     },
     false},
    {"phong textured", SpanPhongTextured, SpanPhongTexturedScalar, false},
    {"glass",
     [](const PerPixelSpan& s, ClipRect r, const uint32_t*, const PerPixelLights& l, const PerPixelTarget& t) {
         SpanGlass(s, r, l, t);
     },
     [](const PerPixelSpan& s, ClipRect r, const uint32_t*, const PerPixelLights& l, const PerPixelTarget& t) {
         SpanGlassScalar(s, r, l, t);
     },
     false},
    {"glass textured", SpanGlassTextured, SpanGlassTexturedScalar, false},
    {"weighted", SpanWeighted, SpanWeightedScalar, true},
};

std::string Describe(const PerPixelSpan& s, ClipRect r)
{
    auto lanes = [](F32x4 v) {
        std::ostringstream o;
        o.precision(9);
        o << "(" << Lane<0>(v) << ", " << Lane<1>(v) << ", " << Lane<2>(v) << ", " << Lane<3>(v) << ")";
        return o.str();
    };
    std::ostringstream o;
    o << "y " << s.y << " rect {" << r.ystart << ", " << r.yend << ", " << r.xstart << ", " << r.xend << "}"
      << " end1 x " << s.e1.x << " n " << lanes(s.e1.normal) << " zuv " << lanes(s.e1.zuv) << " end2 x " << s.e2.x
      << " n " << lanes(s.e2.normal) << " zuv " << lanes(s.e2.zuv);
    return o.str();
}

// Random rows over a 40 x 12 view: ends inside, left of and right of each
// quarter, swapped, equal and a few pixels apart; normals of any direction
// and now and then zero; texel coordinates past 510 and a little below 0;
// stored depths close to the row's so that both sides of every test occur.
// Then rows of one depth z over stored depths of exactly z + 1.1 and z - 1.1
// (and the floats next to them), the two bounds of the nearness test.
TEST(PerPixelSpans, FourPixelFormsEqualTheScalarRules)
{
    const StartupLights lights;
    const TestTexture texture = TestTexture::Random(7);
    std::mt19937 rng(20261222);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto integer = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    // Both forms draw the same row over copies of one view; depth lists are kept sorted
    // as the pre-pass leaves them.
    auto DrawBothAndCompare = [&](const SpanFamily& family, const PerPixelSpan& span, const ClipRect& rect,
                                  SmallView& a, const char* what) {
        if (family.depthLists)
            for (size_t p = 0; p < a.depth.size(); p += 4)
                std::sort(a.depth.begin() + long(p), a.depth.begin() + long(p) + 4);
        SmallView b = a;
        family.fourWide(span, rect, texture.data(), lights.perPixel, a.Target());
        family.scalar(span, rect, texture.data(), lights.perPixel, b.Target());
        ASSERT_EQ(a.frame, b.frame) << family.name << what << Describe(span, rect);
        ASSERT_EQ(0, std::memcmp(a.depth.data(), b.depth.data(), a.depth.size() * sizeof(float)))
            << family.name << what << Describe(span, rect);
    };
    const int W = 40, H = 12;
    const ClipRect quarters[4] = {{0, 6, 0, 20}, {0, 6, 20, 40}, {6, 12, 0, 20}, {6, 12, 20, 40}};
    for (const SpanFamily& family : kFamilies) {
        for (int trial = 0; trial < 3000; ++trial) {
            const ClipRect rect = quarters[integer(0, 3)];
            const float z = uniform(-40.f, 40.f);
            auto end = [&]() {
                PerPixelSpanEnd e;
                e.x = integer(-8, W + 8);
                const bool zero = integer(0, 40) == 0;
                e.normal = zero ? ZeroF() : MakeF32x4(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), 0.f);
                e.zuv = MakeF32x4(z + uniform(-3.f, 3.f), uniform(-3.f, 700.f), uniform(-3.f, 700.f), 0.f);
                return e;
            };
            PerPixelSpan span{integer(rect.ystart - 1, rect.yend), end(), end()};
            if (integer(0, 6) == 0)
                span.e2.x = span.e1.x + integer(-3, 3);
            SmallView a(W, H);
            for (size_t i = 0; i < a.frame.size(); ++i)
                a.frame[i] = rng();
            for (float& d : a.depth)
                d = integer(0, 5) == 0 ? 6000.1f : z + uniform(-4.f, 4.f);
            DrawBothAndCompare(family, span, rect, a, ": ");
            if (HasFatalFailure())
                return;
        }
    }
    for (const SpanFamily& family : kFamilies) {
        for (int trial = 0; trial < 300; ++trial) {
            const ClipRect rect = quarters[integer(0, 3)];
            const float z = uniform(-40.f, 40.f);
            auto end = [&]() {
                PerPixelSpanEnd e;
                e.x = integer(-8, W + 8);
                e.normal = MakeF32x4(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), 0.f);
                e.zuv = MakeF32x4(z, uniform(0.f, 500.f), uniform(0.f, 500.f), 0.f);
                return e;
            };
            const PerPixelSpan span{integer(rect.ystart, rect.yend - 1), end(), end()};
            const float bounds[] = {z + kNearnessTolerance, z - kNearnessTolerance};
            SmallView a(W, H);
            for (size_t i = 0; i < a.frame.size(); ++i)
                a.frame[i] = rng();
            for (float& d : a.depth) {
                const float bound = bounds[integer(0, 1)];
                const int side = integer(-1, 1);
                d = side == 0 ? bound : std::nextafter(bound, side * 1e9f);
            }
            DrawBothAndCompare(family, span, rect, a, ", depths at the bounds: ");
            if (HasFatalFailure())
                return;
        }
    }
}

// The packs that hold each channel to 0..255 against the plain clamp, on
// every boundary of the 16-bit and byte packs and every lane position.
TEST(PerPixelSpans, PackColourHoldsEveryChannelToAByte)
{
    const int32_t edges[] = {INT32_MIN, -65536, -32769, -32768, -256, -1, 0, 1, 127, 128, 254, 255,
                             256, 32767, 32768, 65535, 65536, 1 << 24, INT32_MAX};
    auto clamp = [](int32_t v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    for (int32_t b : edges)
        for (int32_t g : edges)
            for (int32_t r : edges) {
                alignas(16) uint32_t got[4];
                StoreAlignedI(got, PackColour4(MakeI32x4(b, g, r, 7), MakeI32x4(g, r, 7, b), MakeI32x4(r, 7, b, g)));
                const int32_t lanes[4][3] = {{b, g, r}, {g, r, 7}, {r, 7, b}, {7, b, g}};
                for (int i = 0; i < 4; ++i) {
                    const uint32_t want = clamp(lanes[i][0]) | clamp(lanes[i][1]) << 8 | clamp(lanes[i][2]) << 16;
                    ASSERT_EQ(Hex(want), Hex(got[i])) << "lane " << i << " of " << b << ", " << g << ", " << r;
                }
            }
}

// Writes nothing outside the rect, and every pixel of a row inside it: a
// triangle far larger than the view, all corners outside every quarter.
TEST(PerPixelSpans, ACoveringTriangleFillsEachQuarterAndNothingElse)
{
    const StartupLights lights;
    const TestTexture texture;
    const ClipRect quarters[4] = {{0, 6, 0, 8}, {0, 6, 8, 16}, {6, 12, 0, 8}, {6, 12, 8, 16}};
    for (const SpanFamily& family : kFamilies) {
        for (const ClipRect& rect : quarters) {
            SmallView v(16, 12);
            const uint32_t untouched = 0x01010101;
            std::fill(v.frame.begin(), v.frame.end(), untouched);
            const PerPixelCorner c0 = Corner(-100, -50, 5.f), c1 = Corner(200, -40, 5.f), c2 = Corner(10, 300, 5.f);
            WalkPerPixelTriangle(c0, c1, c2, rect, [&](const PerPixelSpan& s) {
                family.fourWide(s, rect, texture.data(), lights.perPixel, v.Target());
            });
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x) {
                    const bool inside = y >= rect.ystart && y < rect.yend && x >= rect.xstart && x < rect.xend;
                    // Model 19 never draws row 0.
                    const bool drawn = inside && !(family.depthLists && y == 0);
                    EXPECT_EQ(drawn, v.Pixel(x, y) != untouched) << family.name << " at " << x << ", " << y;
                }
        }
    }
}

// The brightest red of model 15 with the start-up lights: light 1 straight
// on gives 170 x (17 + 1 + 255) = 46,410, shifted right by 8: 181. No normal
// gives more.
TEST(PhongColour, BrightestRedWithTheStartupLightsIs181)
{
    const StartupLights lights;
    const float* d = lights.vectors()[1].direction;
    const float onLight1[4] = {d[0], d[1], d[2], 0.f};
    EXPECT_EQ(181, Channel(PhongColour(onLight1, kSurface, lights.vectors()), 2));
    int brightest = 0;
    for (int i = 0; i <= 200; ++i)
        for (int j = 0; j <= 400; ++j) {
            const float theta = 3.14159265f * float(i) / 200.f, phi = 6.2831853f * float(j) / 400.f;
            const float n[4] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta), 0.f};
            brightest = std::max(brightest, Channel(PhongColour(n, kSurface, lights.vectors()), 2));
        }
    EXPECT_EQ(181, brightest);
}

// A normal pointing away from every start-up light (+z): model 15 still
// shows the highlight of d^8 near d = -1 (light 0: blue (-50 + 30 + 255) x
// 51 >> 8 = 46, green (-49 + 41 + 255) x 51 >> 8 = 49); model 16 has no
// ambient term and clamps d, so it is black.
TEST(PhongColour, AFaceTurnedAwayFromEveryLight)
{
    const StartupLights lights;
    const TestTexture white;
    const float away[4] = {0.f, 0.f, 1.f, 0.f};
    const uint32_t phong = PhongColour(away, kSurface, lights.vectors());
    EXPECT_EQ(46, Channel(phong, 0));
    EXPECT_EQ(49, Channel(phong, 1));
    EXPECT_EQ(0u, PhongTexturedColour(away, 100.f, 100.f, white.data(), lights.vectors()));
}

// Coordinates above 510 sample like 510 with a fraction of 0; below 0 the
// taps stay in row and column 0.
TEST(BilinearSample, CoordinatesAreHeldInsideTheTable)
{
    TestTexture t;
    for (int v = 0; v < kMapSize; ++v)
        for (int u = 0; u < kMapSize; ++u)
            t.texels[size_t(MapIndex(v, u))] = uint32_t(u & 0xFF) | uint32_t(u >> 8) << 8 | uint32_t(v & 0xFF) << 16;
    struct Case {
        float u, v;
        float blue, green, red;
    };
    const Case cases[] = {
        {511.f, 20.f, 254.f, 1.f, 20.f},     // column 510 exactly
        {65535.f, 511.f, 254.f, 1.f, 254.f}, // column and row 510
        {510.f, 510.f, 254.f, 1.f, 254.f},
        {10.5f, 20.f, 10.5f, 0.f, 20.f},     // halfway between columns 10 and 11
    };
    for (const Case& c : cases) {
        float S[3];
        BilinearSample(t.data(), c.u, c.v, S);
        EXPECT_EQ(c.blue, S[0]) << c.u << ", " << c.v;
        EXPECT_EQ(c.green, S[1]) << c.u << ", " << c.v;
        EXPECT_EQ(c.red, S[2]) << c.u << ", " << c.v;
        F32x4 S4[3];
        BilinearSample4(t.data(), Splat(c.u), Splat(c.v), S4);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(S[ch], Lane<3>(S4[ch]));
    }
    // A row whose coordinates fall far below 0 (rounding drift at its worst)
    // reads row 0, column 0 and their neighbours, never before the table.
    float low[3], floor[3];
    BilinearSample(t.data(), -50.f, -50.f, low);
    BilinearSample(t.data(), kBilinearCoordFloor, kBilinearCoordFloor, floor);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(floor[ch], low[ch]);
}

// The left clip advances the values once, by the number of columns cut off
// times the per-pixel step, from the unclipped end, so the right-hand
// region's first pixel does not depend on how the left one walked.
TEST(PerPixelSpans, TheLeftClipAdvancesOnceFromTheUnclippedEnd)
{
    const StartupLights lights;
    SmallView v(16, 4);
    const PerPixelSpan span{1, PerPixelSpanEnd{-10, MakeF32x4(0.f, 0.f, -1.f, 0.f), MakeF32x4(1.f, 0.f, 0.f, 0.f)},
                        PerPixelSpanEnd{30, MakeF32x4(0.f, 0.f, -1.f, 0.f), MakeF32x4(2.3f, 0.f, 0.f, 0.f)}};
    SpanPhong(span, ClipRect{0, 4, 8, 16}, kSurface, lights.perPixel, v.Target());
    const float dz = (2.3f - 1.f) / 40.f;
    float serial = 1.f;
    for (int i = 0; i < 18; ++i)
        serial += dz;
    const float once = 1.f + dz * 18.f;
    ASSERT_NE(serial, once) << "the case must tell the two walks apart";
    EXPECT_EQ(once, v.Depth(8, 1));
    EXPECT_EQ(6000.1f, v.Depth(7, 1));
    EXPECT_EQ(once + dz, v.Depth(9, 1));
}

} // namespace

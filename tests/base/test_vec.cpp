// Vector and matrix helpers.
#include "base/simd.h"
#include "base/vec.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {
constexpr float kRcpError = 1.5f / 4096.f;
bool Finite(Float3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

TEST(Vec, CrossDotAndFaceNormal)
{
    const Float3 z = Vec3Cross({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(z.x, 0.f);
    EXPECT_EQ(z.y, 0.f);
    EXPECT_EQ(z.z, 1.f);
    const Float3 p0{0, 0, 0}, p1{1, 0, 0}, p2{1, 1, 0};
    Float3 n = Vec3Cross(Vec3Sub(p1, p0), Vec3Sub(p2, p1));
    Vec3Normalize(n);
    EXPECT_NEAR(n.z, 1.f, kRcpError);
    EXPECT_EQ(Vec3Dot({1, 2, 3}, {4, 5, 6}), 32.f);
}

TEST(Vec, NormalizeUsesTheApproximateReciprocalSquareRoot)
{
    Float3 v{3.f, 4.f, 12.f};
    Vec3Normalize(v);
    const float r = ApproxRsqrt(169.f);
    EXPECT_EQ(v.x, 3.f * r);
    EXPECT_EQ(v.z, 12.f * r);
    EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 1.f, 0.0008f);
}

TEST(Vec, NormalizeOfDegenerateVectorsIsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Float3 cases[] = {{0, 0, 0}, {1e-30f, 0, 0}, {FLT_MIN, FLT_MIN, 0}, {inf, 0, 0}, {nan, 1, 1},
                            {3e19f, 3e19f, 0}};
    for (Float3 v : cases) {
        Vec3Normalize(v);
        EXPECT_TRUE(Finite(v));
        EXPECT_EQ(v.x, 0.f);
        EXPECT_EQ(v.y, 0.f);
        EXPECT_EQ(v.z, 0.f);
    }
}

TEST(Vec, RotationFromZeroAnglesIsTheIdentity)
{
    const Mat3 m = RotationFromSinCos(0, 1, 0, 1, 0, 1);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.m[i], identity[i]) << i;
}

TEST(Vec, RotationTurnsXFirstThenYThenZ)
{
    // A quarter turn about y takes (1, 0, 0) to (0, 0, -1) as a row vector.
    Mat3 m = RotationFromSinCos(0, 1, 1, 0, 0, 1);
    Float3 p{1, 0, 0}, out;
    TransformPoints(&p, &out, 1, m);
    EXPECT_EQ(out.x, 0.f);
    EXPECT_EQ(out.z, -1.f);
    // x first: (0, 1, 0) turned a quarter about x goes to z, then about y to x.
    m = RotationFromSinCos(1, 0, 1, 0, 0, 1);
    p = {0, 1, 0};
    TransformPoints(&p, &out, 1, m);
    EXPECT_EQ(out.x, 1.f);
    EXPECT_EQ(out.y, 0.f);
}

TEST(Vec, TransformPointsSumsLeftToRight)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-3.f, 3.f);
    Mat3 m;
    for (float& e : m.m)
        e = d(rng);
    std::vector<Float3> src(33), dst(33);
    for (Float3& p : src)
        p = {d(rng), d(rng), d(rng)};
    TransformPoints(src.data(), dst.data(), src.size(), m);
    for (size_t i = 0; i < src.size(); ++i) {
        const Float3 s = src[i];
        EXPECT_EQ(dst[i].x, s.x * m.m[0] + s.y * m.m[3] + s.z * m.m[6]);
        EXPECT_EQ(dst[i].y, s.x * m.m[1] + s.y * m.m[4] + s.z * m.m[7]);
        EXPECT_EQ(dst[i].z, s.x * m.m[2] + s.y * m.m[5] + s.z * m.m[8]);
    }
    // In place gives the same.
    TransformPoints(src.data(), src.data(), src.size(), m);
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(src[i].x, dst[i].x);
}

TEST(Vec, FitToUnitCube)
{
    struct Case {
        std::vector<Float3> in;
        std::vector<Float3> out;
    };
    const Case cases[] = {
        {{{0, 0, 0}, {4, 2, 0}}, {{-1, -0.5f, 0}, {1, 0.5f, 0}}},
        {{{-1, -0.25f, -0.5f}, {1, 0.25f, 0.5f}}, {{-1, -0.25f, -0.5f}, {1, 0.25f, 0.5f}}},
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Float3> p = c.in;
        FitToUnitCube(p.data(), p.size());
        for (size_t i = 0; i < p.size(); ++i) {
            EXPECT_NEAR(p[i].x, c.out[i].x, 2 * kRcpError);
            EXPECT_NEAR(p[i].y, c.out[i].y, 2 * kRcpError);
            EXPECT_NEAR(p[i].z, c.out[i].z, 2 * kRcpError);
        }
    }
}

TEST(Vec, FitToUnitCubeDegenerateBoxesStayFinite)
{
    // Coincident points are centred without scaling; a box too small for the
    // reciprocal is centred unscaled; one wider than the float range is
    // still mapped into the cube.
    std::vector<Float3> same{{5, 6, 7}, {5, 6, 7}};
    FitToUnitCube(same.data(), same.size());
    for (Float3 p : same) {
        EXPECT_EQ(p.x, 0.f);
        EXPECT_EQ(p.z, 0.f);
    }
    std::vector<Float3> tiny{{0, 0, 0}, {1e-39f, 0, 0}};
    FitToUnitCube(tiny.data(), tiny.size());
    for (Float3 p : tiny)
        EXPECT_TRUE(Finite(p));
    std::vector<Float3> huge{{-3e38f, 0, 0}, {3e38f, 1, 0}};
    FitToUnitCube(huge.data(), huge.size());
    EXPECT_NEAR(huge[0].x, -1.f, 1e-6f);
    EXPECT_NEAR(huge[1].x, 1.f, 1e-6f);
    for (Float3 p : huge)
        EXPECT_TRUE(Finite(p));
    FitToUnitCube(nullptr, 0);
}

// An object's fit is the plain fit unless far vertices no face uses would
// merge its corners; then the used vertices get the fit they would have alone.
TEST(Vec, FitObjectKeepsTheCornersOfItsFaces)
{
    const std::vector<Float3> used = {{100, 200, 300}, {101, 200, 300}, {100, 202, 300}, {100, 200, 303}};
    const std::vector<Face> faces = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    struct Case {
        const char* name;
        std::vector<Float3> extra;      // vertices no face uses, after the used ones
        bool byUsed;
    } cases[] = {
        {"none", {}, false},
        {"inside the box", {{100.5f, 201, 301}}, false},
        {"a little way out, the corners kept apart", {{-5000, 9000, 300}}, false},
        {"far out", {{4.7e30f, 4.7e30f, 4.7e30f}, {4.7e30f, -4.7e30f, 1}}, true},
        {"wider than the float range about the origin, the corners kept apart", {{-3e38f, 0, 0}, {3e38f, 0, 0}}, false},
        {"wider than the float range off centre", {{-1e38f, 3e38f, 0}, {3e38f, -1e38f, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Float3> object = used;
        object.insert(object.end(), c.extra.begin(), c.extra.end());
        std::vector<Float3> plain = object, alone = used;
        FitToUnitCube(plain.data(), plain.size());
        FitToUnitCube(alone.data(), alone.size());
        EXPECT_EQ(FitObjectToUnitCube(object.data(), object.size(), faces.data(), faces.size()), c.byUsed);
        const std::vector<Float3>& want = c.byUsed ? alone : plain;
        for (size_t i = 0; i < used.size(); ++i)
            EXPECT_EQ(std::memcmp(&object[i], &want[i], sizeof(Float3)), 0) << i;
        for (const Float3& p : object) {
            EXPECT_TRUE(Finite(p));
            EXPECT_LE(std::fabs(p.x), kFarthestFitted);
        }
        if (!c.byUsed) {
            EXPECT_EQ(std::memcmp(object.data(), plain.data(), object.size() * sizeof(Float3)), 0);
        }
    }
}

TEST(Vec, Mat3InverseAndSingular)
{
    const Mat3 m{{2, 0, 0, 0, 4, 0, 1, 0, 0.5f}};
    Mat3 inv;
    ASSERT_TRUE(Mat3Inverse(m, inv));
    const Float3 p{3, -2, 5};
    Float3 q, back;
    TransformPoints(&p, &q, 1, m);
    TransformPoints(&q, &back, 1, inv);
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
    EXPECT_NEAR(back.z, p.z, 1e-5f);
    Mat3 untouched{{9, 9, 9, 9, 9, 9, 9, 9, 9}};
    EXPECT_FALSE(Mat3Inverse(Mat3{{0, 0, 0, 0, 0, 0, 0, 0, 0}}, untouched));
    EXPECT_FALSE(Mat3Inverse(Mat3{{1, 2, 3, 2, 4, 6, 0, 0, 1}}, untouched));
    EXPECT_EQ(untouched.m[0], 9.f);
}

TEST(Vec, RotationAboutAxisTurnsRightHanded)
{
    // A quarter turn about z takes x to y.
    const Mat3 m = RotationAboutAxis({0, 0, 1}, 1.f, 0.f);
    const Float3 p{1, 0, 0};
    Float3 q;
    TransformPoints(&p, &q, 1, m);
    EXPECT_EQ(q.x, 0.f);
    EXPECT_EQ(q.y, 1.f);
}

TEST(Vec, FillWordsWritesExactlyCount)
{
    alignas(16) uint32_t words[64];
    for (size_t count : {0u, 1u, 15u, 16u, 17u, 40u}) {
        std::fill(std::begin(words), std::end(words), 0xAAAAAAAAu);
        FillWords(words, count, 0x12345678u);
        for (size_t i = 0; i < 64; ++i)
            ASSERT_EQ(words[i], i < count ? 0x12345678u : 0xAAAAAAAAu) << count << " " << i;
    }
}

TEST(Simd, RoundingMatchesTheConversionRules)
{
    struct Case {
        float in;
        int32_t rounded;
        int16_t saturated;
    };
    const Case cases[] = {{0.5f, 0, 0},      {1.5f, 2, 2},       {-0.5f, 0, 0},     {-1.5f, -2, -2},
                          {2.5f, 2, 2},      {40000.f, 40000, 32767}, {-40000.f, -40000, -32768},
                          {3e9f, INT32_MIN, -32768}, {std::numeric_limits<float>::quiet_NaN(), INT32_MIN, -32768}};
    for (const Case& c : cases) {
        EXPECT_EQ(RoundToInt(c.in), c.rounded) << c.in;
        EXPECT_EQ(SaturateToInt16(RoundToInt(c.in)), c.saturated) << c.in;
        EXPECT_EQ(Lane<0>(RoundToInt(Splat(c.in))), c.rounded);
    }
}

TEST(Simd, PackPixelSaturatesEveryLane)
{
    const int32_t values[] = {-70000, -1, 0, 1, 254, 255, 256, 32767, 32768, 65535, 65536, 2000000000};
    for (int32_t v : values) {
        const uint32_t expected = uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        EXPECT_EQ(PackPixel(MakeI32x4(v, 0, v, 255)), expected | (expected << 16) | 0xFF000000u) << v;
    }
}

// The face dispatch: the corner and face values each model hands its filler,
// and the two bands of a frame against one band over the whole view.
#include "materials/lights.h"
#include "render/corner_formulas.h"
#include "render/draw_faces.h"
#include "render/screen_buffers.h"
#include "render/view_corners.h"
#include "scene/mesh.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// A program on an 80 x 80 view whose mesh already holds view-space values:
// the dispatch reads ViewPositions, ViewVertexNormals and TexCoords (through
// the per-vertex corner values) only.
struct DispatchFixture {
    std::unique_ptr<TestProgram> t = MakeTestProgram();
    Program& p = **t;

    // The frame's inputs with the per-vertex corner values the walk reads.
    FrameInputs Inputs(int model)
    {
        const FrameInputs in{&p.mesh, &p.lights, &p.materials, &p.screen, model};
        ComputeVertexCorners(in, 0, p.mesh.VertexCount);
        return in;
    }
    int W() const { return p.screen.W; }
    int H() const { return p.screen.H; }

    void Clear(int model)
    {
        const size_t n = size_t(W()) * H();
        std::fill(p.screen.FrameBuffer, p.screen.FrameBuffer + n, 0u);
        uint32_t depth = uint32_t(kDepthClearInt);
        if (model == 9 || model == 10 || model >= 13)
            std::memcpy(&depth, &kDepthClearFloat, 4);
        std::fill(p.screen.ZBuffer, p.screen.ZBuffer + n, depth);
    }

    std::vector<uint32_t> Picture() const
    {
        return std::vector<uint32_t>(p.screen.FrameBuffer, p.screen.FrameBuffer + size_t(W()) * H());
    }
    uint32_t Pixel(int x, int y) const { return p.screen.FrameBuffer[size_t(y) * W() + x]; }

    // One face per three vertices; positions, normals and texel coordinates as given.
    void SetFaces(const std::vector<Float3>& positions, const std::vector<Float3>& normals,
                  const std::vector<TexCoord>& tex = {})
    {
        std::vector<Face> faces;
        for (int32_t i = 0; i + 2 < int32_t(positions.size()); i += 3)
            faces.push_back(Face{i, i + 1, i + 2});
        SetTestMesh(p, positions, faces, false);
        for (size_t i = 0; i < positions.size(); ++i) {
            p.mesh.ViewPositions[i] = positions[i];
            p.mesh.ViewVertexNormals[i] = normals[i];
            p.mesh.TexCoords[i] = i < tex.size() ? tex[i] : TexCoord{int16_t(i * 37 % 512), int16_t(i * 91 % 512)};
        }
    }

    // Random faces over and around the view, random unit normals.
    void SetRandomFaces(uint32_t seed, int count)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> xy(-20.f, 100.f), z(-60.f, 60.f), n(-1.f, 1.f);
        std::vector<Float3> positions, normals;
        for (int i = 0; i < 3 * count; ++i) {
            positions.push_back({xy(rng), xy(rng), z(rng)});
            Float3 v{n(rng), n(rng), n(rng)};
            const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            normals.push_back({v.x / len, v.y / len, v.z / len});
        }
        SetFaces(positions, normals);
    }
};

constexpr int kBandModels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

Float3 Unit(float x, float y) { return Float3{x, y, -std::sqrt(std::max(0.f, 1.f - x * x - y * y))}; }

// One face over pixel (40, 40) with the same normal at every corner shows the
// table entry the model reads for that normal: row v, column u for the corner
// colour of model 2; row from x, column from y (and byte 3 = 255) for the
// face colour of models 1 and 10; clamped to 511 for a normal a little longer
// than 1.
TEST(DrawFaces, ModelsReadTheLightMapAtTheirRowAndColumn)
{
    DispatchFixture f;
    for (int i = 0; i < kMapTexels; ++i)
        f.p.lights.LightMap[i] = uint32_t(i);       // row in bits 9.., column in bits 0..8
    struct Case {
        int model;
        Float3 normal;
        uint32_t expected;
    };
    const Case cases[] = {
        {2, Unit(0.2f, -0.6f), uint32_t(MapIndex(102, 306))},    // u = 306 (from x), v = 102 (from y)
        {1, Unit(0.2f, -0.6f), uint32_t(MapIndex(306, 102)) | 0xFF000000u},
        {10, Unit(0.2f, -0.6f), uint32_t(MapIndex(306, 102)) | 0xFF000000u},
        {2, Float3{1.01f, -1.01f, 0.f}, uint32_t(MapIndex(0, 511))},
        {1, Float3{1.01f, -1.01f, 0.f}, uint32_t(MapIndex(511, 0)) | 0xFF000000u},
    };
    for (const Case& c : cases) {
        f.SetFaces({{30, 30, 5}, {60, 32, 5}, {35, 60, 5}}, {c.normal, c.normal, c.normal});
        f.Clear(c.model);
        if (c.model == 10)
            DrawFacesMainThread(f.Inputs(c.model));
        else
            DrawFacesBand(f.Inputs(c.model), Band{0, f.H()});
        EXPECT_EQ(f.Pixel(40, 40), c.expected) << "model " << c.model << " normal " << c.normal.x;
    }
}

// The flat face colour averages the three normals before the lookup.
TEST(DrawFaces, FlatColourUsesTheMeanNormal)
{
    DispatchFixture f;
    for (int i = 0; i < kMapTexels; ++i)
        f.p.lights.LightMap[i] = uint32_t(i);
    f.SetFaces({{30, 30, 5}, {60, 32, 5}, {35, 60, 5}}, {Unit(0.6f, 0.f), Unit(0.f, 0.3f), Unit(-0.3f, 0.f)});
    f.Clear(1);
    DrawFacesBand(f.Inputs(1), Band{0, f.H()});
    // Both means are (0.3f) / 3 = 0.10000000397 in extended precision, so
    // 255 m + 255 = 280.500001 -> 281; the same sums in float arithmetic land
    // on 280.5 exactly and would round to 280.
    EXPECT_EQ(f.Pixel(40, 40), uint32_t(MapIndex(281, 281)) | 0xFF000000u);
}

// E and Lc come from round(n x 255 + 255) in extended precision; double gives
// the same integers for every float near the table (it holds the product and
// the sum exactly wherever the result can sit near a half).
TEST(DrawFaces, MapCoordinatesRoundLikeExtendedPrecision)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<uint32_t> bits;
    auto check = [](float x) {
        const long want = std::lrint(static_cast<long double>(x) * 255.0L + 255.0L);
        return EnvCoordOf(Float3{x, 0.f, 0.f}).u == want;
    };
    for (int i = 0; i < 2000000; ++i) {
        uint32_t b = bits(rng);
        float x;
        std::memcpy(&x, &b, 4);
        if (!(std::fabs(x) <= 1.1f))
            x = std::ldexp(float(b & 0xFFFFFF), -24) * 2.2f - 1.1f;
        ASSERT_TRUE(check(x)) << std::hexfloat << x;
    }
    // Values that land exactly on a half round to even: 0.5 / 255 gives 255.5.
    for (int k = -255; k <= 255; ++k) {
        const float x = (float(k) + 0.5f) / 255.f;
        ASSERT_TRUE(check(x)) << std::hexfloat << x;
        ASSERT_TRUE(check(std::nextafter(x, 2.f)));
        ASSERT_TRUE(check(std::nextafter(x, -2.f)));
    }
}

// The face colour's double path rounds as the extended rule does: random
// normals, and third components chosen so the mean lands on a half.
TEST(DrawFaces, FaceColourIndexMatchesTheExtendedRule)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> n(-1.f, 1.f);
    std::uniform_int_distribution<int> k(1, 509);
    for (int i = 0; i < 1000000; ++i) {
        Float3 a{n(rng), n(rng), 0}, b{n(rng), n(rng), 0}, c{n(rng), n(rng), 0};
        if (i % 2) {
            const double half = (double(k(rng)) + 0.5 - 255.0) / 255.0;
            c.x = float(3 * half - double(a.x) - double(b.x));
            c.y = float(3 * half - double(a.y) - double(b.y));
            for (int step = int(rng() % 5); step > 0; --step)
                c.x = std::nextafter(c.x, rng() % 2 ? 2.f : -2.f);
        }
        ASSERT_EQ(FaceColourIndex(a, b, c), FaceColourIndexExtended(a, b, c))
            << std::hexfloat << a.x << " " << b.x << " " << c.x << " / " << a.y << " " << b.y << " " << c.y;
    }
}

// Means within a few 1e-9 of a half and closer, on both sides of the guards
// the colour's double paths keep there: three floats of falling size carry
// the fine bits of the sum.
TEST(DrawFaces, FaceColourIndexNearAHalfMatchesTheExtendedRule)
{
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> k(0, 510);
    std::uniform_real_distribution<double> offset(-4e-9, 4e-9);
    auto split = [](double target, Float3& a, Float3& b, Float3& c, float Float3::*axis) {
        a.*axis = float(target);
        const double rest = target - double(a.*axis);
        b.*axis = float(rest);
        c.*axis = float(rest - double(b.*axis));
    };
    for (int i = 0; i < 200000; ++i) {
        Float3 a{}, b{}, c{};
        // Offsets from 4e-9 down to 4e-15: the smallest sit below the doubles' own error.
        const double scaleX = std::pow(10.0, -double(rng() % 7)), scaleY = std::pow(10.0, -double(rng() % 7));
        const double deltaX = i % 5 == 0 ? 0.0 : offset(rng) * scaleX, deltaY = offset(rng) * scaleY;
        split(((k(rng) + 0.5 + deltaX) - 255.0) / 85.0, a, b, c, &Float3::x);
        split(((k(rng) + 0.5 + deltaY) - 255.0) / 85.0, a, b, c, &Float3::y);
        ASSERT_EQ(FaceColourIndex(a, b, c), FaceColourIndexExtended(a, b, c))
            << std::hexfloat << a.x << " " << b.x << " " << c.x << " / " << a.y << " " << b.y << " " << c.y;
    }
}

TEST(DrawFaces, SpotColourChannelsAndLimits)
{
    LightRecord light{};
    const uint16_t diffuse[3] = {51, 71, 11}, ambient[3] = {15, 99, 17}, specular[3] = {255, 255, 5};
    std::memcpy(light.diffuse, diffuse, sizeof diffuse);
    std::memcpy(light.ambient, ambient, sizeof ambient);
    std::memcpy(light.specular, specular, sizeof specular);
    const Float3 spot{-500, -500, -900};
    const Float3 at{10, 20, 30};
    // Facing away from the light, and a corner at the light itself (no
    // direction at all): d = 0, so red, green, blue = 71, 51, 11.
    EXPECT_EQ(SpotColour(light, spot, at, Float3{0.f, 0.f, 1.f}), 0x47330Bu);
    EXPECT_EQ(SpotColour(light, spot, spot, Float3{0.f, 0.f, -1.f}), 0x47330Bu);
    // Facing the light: d close to 1, so every channel but blue reaches the
    // 255 limit and blue is 11 + 17 d + 5 d^32, about 33.
    const Float3 l{-510.f, -520.f, -930.f};
    const float len = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
    const uint32_t lit = SpotColour(light, spot, at, Float3{l.x / len, l.y / len, l.z / len});
    EXPECT_EQ(lit & 0xFFFF00u, 0xFFFF00u);
    EXPECT_NEAR(int(lit & 0xFF), 33, 1);
}

TEST(DrawFaces, TwoBandsDrawTheWholeViewPicture)
{
    DispatchFixture f;
    for (int model : kBandModels) {
        f.SetRandomFaces(uint32_t(40 + model), 60);
        f.Clear(model);
        DrawFacesBand(f.Inputs(model), Band{0, f.H()});
        const std::vector<uint32_t> whole = f.Picture();
        f.Clear(model);
        DrawFacesBand(f.Inputs(model), BandFor(0, 2, f.H()));
        DrawFacesBand(f.Inputs(model), BandFor(1, 2, f.H()));
        EXPECT_EQ(f.Picture(), whole) << "model " << model;
        EXPECT_NE(std::count(whole.begin(), whole.end(), 0u), ptrdiff_t(whole.size())) << "model " << model;
    }
}

TEST(DrawFaces, ThreadedBandsMatchOneBand)
{
    DispatchFixture f;
    for (int model : kBandModels) {
        f.SetRandomFaces(uint32_t(70 + model), 60);
        f.Clear(model);
        DrawFacesBand(f.Inputs(model), Band{0, f.H()});
        const std::vector<uint32_t> whole = f.Picture();
        f.Clear(model);
        const FrameInputs in = f.Inputs(model);
        std::thread top([&] { DrawFacesBand(in, BandFor(0, 2, f.H())); });
        std::thread bottom([&] { DrawFacesBand(in, BandFor(1, 2, f.H())); });
        top.join();
        bottom.join();
        EXPECT_EQ(f.Picture(), whole) << "model " << model;
    }
}

} // namespace

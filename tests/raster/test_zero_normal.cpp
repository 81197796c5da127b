// A zero normal in the per-pixel lighting of models 15 to 20 stays (0, 0, 0),
// as Vec3Normalize makes it, so only the ambient terms light it; without the
// rule rsqrt(0) = inf gives 0 x inf = NaN, and min and max then choose by
// operand order.
#include "raster/fill_phong.h"
#include "raster/per_pixel_shading.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Both forms, lane by lane: squares of zero, below FLT_MIN, infinite and NaN
// give +0 in every component; ordinary normals are N x rsqrt(N . N).
TEST(ZeroNormal, BothFormsGiveZeroWhereTheSquareCannotBeNormalised)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y, z;
        bool zero;
    };
    const Case cases[] = {
        {0.f, 0.f, 0.f, true},      {-0.f, 0.f, -0.f, true},   {1e-20f, 0.f, 0.f, true},   // square 1e-40 < FLT_MIN
        {nan, 0.f, 0.f, true},      {inf, 0.f, 0.f, true},     {2e19f, 2e19f, 0.f, true},  // square overflows
        {0.f, 0.f, 1.f, false},     {0.3f, -0.4f, 0.5f, false}, {1.1e-19f, 0.f, 0.f, false}, // square just above FLT_MIN
        {3.f, 4.f, 0.f, false},
    };
    for (size_t first = 0; first < std::size(cases); first += 4) {
        const Case* c[4];
        for (int lane = 0; lane < 4; ++lane)
            c[lane] = &cases[std::min(first + size_t(lane), std::size(cases) - 1)];
        Pixels4 p{};
        p.nx = MakeF32x4(c[0]->x, c[1]->x, c[2]->x, c[3]->x);
        p.ny = MakeF32x4(c[0]->y, c[1]->y, c[2]->y, c[3]->y);
        p.nz = MakeF32x4(c[0]->z, c[1]->z, c[2]->z, c[3]->z);
        NormalizeApprox4(p);
        float wide[3][4];
        StoreF(wide[0], p.nx);
        StoreF(wide[1], p.ny);
        StoreF(wide[2], p.nz);
        for (int lane = 0; lane < 4; ++lane) {
            const Case& k = *c[lane];
            SCOPED_TRACE(::testing::Message() << "(" << k.x << ", " << k.y << ", " << k.z << ")");
            const float N[4] = {k.x, k.y, k.z, 0.f};
            float n[4];
            NormalizeApprox(N, n);
            for (int a = 0; a < 3; ++a) {
                if (k.zero) {
                    EXPECT_TRUE(SameBits(n[a], 0.f)) << a;
                } else {
                    EXPECT_TRUE(SameBits(n[a], N[a] * ApproxRsqrt(Dot4(N, N)))) << a;
                }
                EXPECT_TRUE(SameBits(wide[a][lane], n[a])) << a;
            }
        }
    }
}

// Two faces on the same three points with opposite turns: every vertex
// normal sums to (0, 0, 0). With the white texture every covered pixel of a
// model gets one colour (model 16, without an ambient term, black), and
// model 15's is the ambient-only Phong colour worked out here from the
// lights: each channel the largest min(65535, ambient/2 x surface) over the
// lights, rounded and shifted.
TEST(ZeroNormal, TwinFacesAreLitByTheAmbientTermsOnly)
{
    auto t = MakeTestProgram(560, 240);
    Program& p = **t;
    SetTestMesh(p, {{-0.8f, -0.6f, 0.1f}, {0.9f, -0.3f, -0.2f}, {0.f, 0.8f, 0.3f}}, {{0, 1, 2}, {0, 2, 1}});
    for (int i = 0; i < 3; ++i) {
        const Float3 n = p.mesh.VertexNormals[i];
        ASSERT_TRUE(n.x == 0 && n.y == 0 && n.z == 0) << "vertex " << i;
    }
    RowOf(p.panel.buttons, Row::Texture).state = State::TextureWhite;
    RunCommand(p, int(Row::Texture));
    RowOf(p.panel.buttons, Row::MotionBlur).state = State::Off;

    const uint32_t surface = 0x00AA3333;      // model 15's
    uint32_t ambientOnly = 0;
    for (int c = 0; c < 3; ++c) {
        float best = 0.f;
        for (const LightVector& l : p.lights.LightVectors)
            best = std::max(best, std::min(65535.f, l.halfAmbient[c] * float((surface >> (8 * c)) & 0xFF)));
        const long v = std::lrint(best) >> 8;
        ambientOnly |= uint32_t(std::clamp(v, 0L, 255L)) << (8 * c);
    }
    const float zero[4] = {0.f, 0.f, 0.f, 0.f};
    ASSERT_EQ(PhongColour(zero, surface, p.lights.LightVectors), ambientOnly);

    const size_t pixels = size_t(p.screen.W) * size_t(p.screen.H);
    for (int model = 15; model <= 20; ++model) {
        SCOPED_TRACE(::testing::Message() << "model " << model);
        RowOf(p.panel.buttons, Row::DrawModel).state = uint8_t(model);
        for (uint32_t turn : {0u, 20u}) {
            p.view.TurnY = turn;
            RenderFrame(p);
            std::set<uint32_t> colours;
            size_t covered = 0;
            for (size_t i = 0; i < pixels; ++i)
                if (p.screen.FrameBuffer[i] != 0) {
                    colours.insert(p.screen.FrameBuffer[i]);
                    ++covered;
                }
            if (model == 16) {
                EXPECT_EQ(covered, 0u) << "model 16 has no ambient term: black";
                continue;
            }
            ASSERT_GT(covered, pixels / 20) << "the faces must cover part of the view";
            EXPECT_EQ(colours.size(), 1u) << "first " << std::hex << *colours.begin() << " last " << *colours.rbegin();
            if (model == 15) {
                EXPECT_EQ(*colours.begin(), ambientOnly) << std::hex << *colours.begin();
            }
        }
    }
}

} // namespace

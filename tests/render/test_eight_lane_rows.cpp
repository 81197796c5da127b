// Models 15 to 19 eight lanes a group against four, on faces so small that
// most rows hold 1 to 4 pixels: the eight-lane walk shades two such rows in
// one group (of one face, or the last of a face with the next face's), and
// the regions cut rows at the quarters' columns and at their row parts.
#include "render/depth_prepass.h"
#include "render/draw_faces.h"
#include "render/span_lanes.h"
#include "render/view_corners.h"
#include "test_phong_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Drawn {
    std::vector<uint32_t> pixels;
    std::vector<float> depths;
};

Drawn DrawRegions(Program& p, int model, int regions, int lanes)
{
    const int W = p.screen.W, H = p.screen.H;
    std::fill(p.screen.FrameBuffer, p.screen.FrameBuffer + long(W) * H, 0x00102030u);
    float* depth = reinterpret_cast<float*>(p.screen.ZBuffer);
    std::fill(depth, depth + 4L * W * H, 6000.1f);
    FrameInputs in{&p.mesh, &p.lights, &p.materials, &p.screen, model};
    in.spanLanes = lanes;
    ComputeVertexCorners(in, 0, p.mesh.VertexCount);
    RunDepthPrePass(in);
    for (int k = 0; k < regions; ++k)
        DrawFacesPerPixel(in, ClipRectFor(k, regions, W, H));
    return Drawn{std::vector<uint32_t>(p.screen.FrameBuffer, p.screen.FrameBuffer + long(W) * H),
                 std::vector<float>(depth, depth + 4L * W * H)};
}

TEST(EightLaneRows, ShortRowsDrawTheFourLanePictureAndDepths)
{
    if (!EightLaneSpansUsable())
        GTEST_SKIP() << "eight lanes are not usable on this processor";
    auto t = MakeTestProgram(560, 220);     // a 160 x 120 view
    Program& p = **t;
    // 48 x 24 quads: faces of a few pixels, many of them sharing rows, some
    // of them slivers seen edge on.
    for (float turn : {0.4f, 1.3f}) {
        SetTorusInView(p, 48, 24, turn);
        for (int model = 15; model <= 19; ++model)
            for (int regions : {4, 16}) {
                const Drawn four = DrawRegions(p, model, regions, kFourLanes);
                const Drawn eight = DrawRegions(p, model, regions, kEightLanes);
                size_t changed = 0;
                for (uint32_t px : four.pixels)
                    changed += px != 0x00102030u;
                ASSERT_GT(changed, four.pixels.size() / 10) << "model " << model << " must draw a real picture";
                EXPECT_EQ(four.pixels, eight.pixels) << "model " << model << ", " << regions << " regions, turn " << turn;
                EXPECT_EQ(0, std::memcmp(four.depths.data(), eight.depths.data(), four.depths.size() * sizeof(float)))
                    << "model " << model << ", " << regions << " regions, turn " << turn;
            }
    }
}

} // namespace

// Whole pictures of models 15 to 19 drawn by the four workers: the same
// whichever thread draws which quarter, and however finely each quarter's
// rows are split.
#include "render/depth_prepass.h"
#include "render/draw_faces.h"
#include "render/view_corners.h"
#include "test_phong_support.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint32_t> DrawPerPixelModel(Program& p, int model, int tasks, bool threaded)
{
    const int W = p.screen.W, H = p.screen.H;
    std::fill(p.screen.FrameBuffer, p.screen.FrameBuffer + long(W) * H, 0x00102030u);
    float* depth = reinterpret_cast<float*>(p.screen.ZBuffer);
    std::fill(depth, depth + 4L * W * H, 6000.1f);
    const FrameInputs in{&p.mesh, &p.lights, &p.materials, &p.screen, model};
    ComputeVertexCorners(in, 0, p.mesh.VertexCount);
    RunDepthPrePass(in);
    auto body = [&](int k) { DrawFacesPerPixel(in, ClipRectFor(k, tasks, W, H)); };
    if (threaded)
        RunWorkers(p.workers, tasks, body);
    else
        for (int k = 0; k < tasks; ++k)
            body(k);
    return std::vector<uint32_t>(p.screen.FrameBuffer, p.screen.FrameBuffer + long(W) * H);
}

TEST(PerPixelModelsThreaded, FourWorkersAndFinerRowSplitsDrawTheSamePicture)
{
    auto t = MakeTestProgram(560, 220);     // a 160 x 120 view
    Program& p = **t;
    for (int model = 15; model <= 19; ++model) {
        SetTorusInView(p, 24, 12, 0.6f + 0.3f * float(model));
        const std::vector<uint32_t> reference = DrawPerPixelModel(p, model, 4, false);
        size_t drawn = 0;
        for (uint32_t px : reference)
            drawn += px != 0x00102030u;
        ASSERT_GT(drawn, reference.size() / 5) << "model " << model << " must draw a real picture";
        for (int tasks : {4, 8, 16})
            EXPECT_EQ(reference, DrawPerPixelModel(p, model, tasks, true)) << "model " << model << ", " << tasks << " parts";
    }
}

} // namespace

namespace {

// The pre-pass drawn by workers in bands of whole rows leaves the same
// buffers as the single pass on the main thread.
TEST(DepthPrePassThreaded, BandsOfWholeRowsLeaveTheSameDepths)
{
    auto t = MakeTestProgram(560, 220);
    Program& p = **t;
    const size_t words = size_t(4) * p.screen.W * p.screen.H;
    float* depth = reinterpret_cast<float*>(p.screen.ZBuffer);
    for (int model : {17, 19}) {
        SetTorusInView(p, 24, 12, 0.3f * float(model));
        const FrameInputs in{&p.mesh, &p.lights, &p.materials, &p.screen, model};
        ComputeVertexCorners(in, 0, p.mesh.VertexCount);
        std::fill(depth, depth + words, 6000.1f);
        RunDepthPrePass(in);
        const std::vector<float> single(depth, depth + words);
        for (int bands : {2, 4, 7}) {
            std::fill(depth, depth + words, 6000.1f);
            RunDepthPrePassInBands(in, p.workers, bands);
            EXPECT_EQ(0, std::memcmp(single.data(), depth, words * sizeof(float))) << "model " << model << ", " << bands;
        }
    }
}

// The pre-pass drawn by each worker over its own rect, for the splits the
// frame uses, leaves the buffers of the single pass.
TEST(DepthPrePassThreaded, EachWorkersRectLeavesTheSameDepths)
{
    auto t = MakeTestProgram(560, 220);
    Program& p = **t;
    const int W = p.screen.W, H = p.screen.H;
    const size_t words = size_t(4) * W * H;
    float* depth = reinterpret_cast<float*>(p.screen.ZBuffer);
    for (int model : {17, 19}) {
        SetTorusInView(p, 24, 12, 0.7f + 0.2f * float(model));
        const FrameInputs in{&p.mesh, &p.lights, &p.materials, &p.screen, model};
        ComputeVertexCorners(in, 0, p.mesh.VertexCount);
        std::fill(depth, depth + words, 6000.1f);
        RunDepthPrePass(in);
        const std::vector<float> single(depth, depth + words);
        for (int tasks : {4, 8, 12}) {
            std::fill(depth, depth + words, 6000.1f);
            auto body = [&](int k) { RunDepthPrePassIn(in, ClipRectFor(k, tasks, W, H)); };
            RunWorkers(p.workers, tasks, body);
            EXPECT_EQ(0, std::memcmp(single.data(), depth, words * sizeof(float))) << "model " << model << ", " << tasks;
        }
    }
}

} // namespace

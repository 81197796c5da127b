// Models 15 to 20 on the view of a 1920 x 1080 screen (1520 x 980) with the
// tori of the peer comparison (4,096 and 65,536 faces): whole frames, and
// the main-thread pre-passes and the quarter face pass alone.
#include "ring_geometry.h"

#include "platform/platform_scripted.h"
#include "render/depth_peeling.h"
#include "render/depth_prepass.h"
#include "render/draw_faces.h"
#include "render/screen_buffers.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "shell/startup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A Program on a scripted platform holding a torus of about `faces` faces:
// 2 nu nv triangles with nu = 2 nv, tube radius 0.4 around radius 1.
struct TorusProgram {
    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
    std::unique_ptr<Program> program = std::make_unique<Program>();

    TorusProgram(int faces, int model)
    {
        Program& p = *program;
        if (!InitProgram(p, platform, 1920, 1080))
            std::abort();
        PrepareMaterials(p);
        const Ring ring = MakeRingOfFaces(faces);
        Mesh next;
        next.VertexCount = int32_t(ring.vertices.size());
        next.FaceCount = int32_t(ring.faces.size());
        if (!ReserveMesh(next, platform, MeshArrays::All))
            std::abort();
        std::copy(ring.vertices.begin(), ring.vertices.end(), next.Vertices);
        std::copy(ring.faces.begin(), ring.faces.end(), next.Faces);
        InstallMesh(p.mesh, next, platform);
        RebuildMesh(p.mesh, p.panel.buttons, p.workers, *p.platform);
        RowOf(p.panel.buttons, Row::DrawModel).state = uint8_t(model);
        p.view.TurnY = 16;
        RenderFrame(p);       // positions in view space, pages touched
    }
    ~TorusProgram() { ShutdownProgram(*program); }
    FrameInputs Inputs()
    {
        Program& p = *program;
        return FrameInputs{&p.mesh, &p.lights, &p.materials, &p.screen, DrawModel(p.panel.buttons)};
    }
};

// One whole frame as the main loop draws it, turning about y by one step per frame.
void BM_Frame(benchmark::State& state)
{
    TorusProgram t(int(state.range(1)), int(state.range(0)));
    Program& p = *t.program;
    for (auto _ : state) {
        p.view.TurnY = (p.view.TurnY + 1) & 255;
        RenderFrame(p);
        benchmark::ClobberMemory();
    }
}

// A depth pre-pass timed alone, the depth clear outside the timing.
template <typename PassFn>
void TimeDepthPrePass(benchmark::State& state, PassFn&& pass)
{
    TorusProgram t(int(state.range(1)), int(state.range(0)));
    Program& p = *t.program;
    const FrameInputs in = t.Inputs();
    const size_t words = size_t(p.screen.W) * p.screen.H * 4;
    float* depth = reinterpret_cast<float*>(p.screen.ZBuffer);
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(depth, depth + words, kDepthClearFloat);
        state.ResumeTiming();
        pass(in, p);
        benchmark::ClobberMemory();
    }
}

// The main-thread pre-pass of models 17 to 19.
void BM_DepthPrePass(benchmark::State& state)
{
    TimeDepthPrePass(state, [](const FrameInputs& in, Program&) { RunDepthPrePass(in); });
}

// The same pre-pass drawn as four tasks in bands of whole rows (the same depths).
void BM_DepthPrePassInBands(benchmark::State& state)
{
    TimeDepthPrePass(state, [](const FrameInputs& in, Program& p) { RunDepthPrePassInBands(in, p.workers, 4); });
}

// The quarter face pass of models 15 to 19 alone, each region first
// filling its rect's pre-pass depths as the frame does (the clears outside
// the timing).
void BM_PerPixelFaces(benchmark::State& state)
{
    TorusProgram t(int(state.range(1)), int(state.range(0)));
    Program& p = *t.program;
    const FrameInputs in = t.Inputs();
    const int W = p.screen.W, H = p.screen.H;
    const size_t words = size_t(W) * H * 4;
    float* depth = reinterpret_cast<float*>(p.screen.ZBuffer);
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(p.screen.FrameBuffer, 0, size_t(W) * H * 4);
        std::fill(depth, depth + words, kDepthClearFloat);
        state.ResumeTiming();
        auto body = [&](int k) {
            const ClipRect rect = ClipRectFor(k, 4, W, H);
            RunDepthPrePassIn(in, rect);
            DrawFacesPerPixel(in, rect);
        };
        RunWorkers(p.workers, 4, body);
        benchmark::ClobberMemory();
    }
}

// Model 20's counting, lists and four peel tasks alone.
void BM_DepthPeeling(benchmark::State& state)
{
    TorusProgram t(int(state.range(0)), 20);
    Program& p = *t.program;
    const FrameInputs in = t.Inputs();
    for (auto _ : state) {
        DrawDepthPeeling(in, p.workers, p.layerPool, *p.platform, p.renderConfig);
        benchmark::ClobberMemory();
    }
}

void FrameArgs(benchmark::internal::Benchmark* b)
{
    for (int faces : {4096, 65536})
        for (int model = 15; model <= 20; ++model)
            b->Args({model, faces});
}

BENCHMARK(BM_Frame)->Apply(FrameArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DepthPrePass)
    ->ArgsProduct({{17, 19}, {4096, 65536}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DepthPrePassInBands)
    ->ArgsProduct({{17, 19}, {4096, 65536}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PerPixelFaces)
    ->ArgsProduct({{15, 16, 17, 18, 19}, {4096, 65536}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DepthPeeling)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The per-frame buffer work alone, on the view of a 1920 x 1080 screen:
// the picture and depth clears and one motion-blur pass.
#include "ring_geometry.h"

#include "base/vec.h"
#include "platform/platform_scripted.h"
#include "render/frame_clears.h"
#include "render/motion_blur.h"
#include "render/screen_buffers.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "shell/startup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 1520, kH = 980;
constexpr size_t kPixels = size_t(kW) * kH;

struct Buffers {
    Buffers()
    {
        frame = static_cast<uint32_t*>(std::aligned_alloc(4096, kPixels * 4));
        depth = static_cast<uint32_t*>(std::aligned_alloc(4096, kPixels * 16));
        std::memset(frame, 0x40, kPixels * 4);     // fault the pages in before timing
        std::memset(depth, 0, kPixels * 16);
    }
    ~Buffers()
    {
        std::free(frame);
        std::free(depth);
    }
    uint32_t* frame;
    uint32_t* depth;
};

// Steps 1 and 2 of a frame with motion blur off: picture to black, N depths.
void BM_ClearPictureAndDepth(benchmark::State& state)
{
    Buffers b;
    for (auto _ : state) {
        FillWords(b.frame, kPixels, 0);
        FillWords(b.depth, kPixels, uint32_t(kDepthClearInt));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 8);
}
BENCHMARK(BM_ClearPictureAndDepth)->Unit(benchmark::kMillisecond);

// Model 19's depth clear: four entries per pixel.
void BM_ClearDepthList(benchmark::State& state)
{
    Buffers b;
    for (auto _ : state) {
        FillWords(b.depth, 4 * kPixels, 0x45BB80CD);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 16);
}
BENCHMARK(BM_ClearDepthList)->Unit(benchmark::kMillisecond);

// Steps 1 and 2 with motion blur on: one smear pass, then N depths.
void BM_MotionBlurAndDepth(benchmark::State& state)
{
    Buffers b;
    for (size_t i = 0; i < kPixels; ++i)
        b.frame[i] = uint32_t(i * 2654435761u) & 0x00FFFFFF;
    for (auto _ : state) {
        MotionBlur(b.frame, kW, kH, 1);
        FillWords(b.depth, kPixels, uint32_t(kDepthClearInt));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 8);
}
BENCHMARK(BM_MotionBlurAndDepth)->Unit(benchmark::kMillisecond);

void BM_MotionBlurOnly(benchmark::State& state)
{
    Buffers b;
    for (size_t i = 0; i < kPixels; ++i)
        b.frame[i] = uint32_t(i * 2654435761u) & 0x00FFFFFF;
    for (auto _ : state) {
        MotionBlur(b.frame, kW, kH, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 4);
}
BENCHMARK(BM_MotionBlurOnly)->Unit(benchmark::kMillisecond);

// Step 6 and 7's transform of the vertices of a 262,144-face ring (131,072
// points), as positions and normals take it each frame.
void BM_TransformPoints(benchmark::State& state)
{
    constexpr size_t kPoints = 131072;
    std::vector<Float3> src(kPoints + 2), dst(kPoints + 2);
    for (size_t i = 0; i < kPoints; ++i)
        src[i] = {float(i % 97) * 0.01f, float(i % 89) * 0.01f, float(i % 83) * 0.01f};
    Mat3 m = RotationFromSinCos(0.3f, 0.95f, 0.5f, 0.86f, 0.1f, 0.99f);
    ScaleMatrix(m, 490.f);
    for (auto _ : state) {
        TransformPoints(src.data(), dst.data(), kPoints, m);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}
BENCHMARK(BM_TransformPoints)->Unit(benchmark::kMicrosecond);

// A program on a 1920 x 1080 screen with no object: RenderFrame then does
// steps 1 and 2 (over the worker pool) and the overlays only.
struct EmptyProgram {
    EmptyProgram()
    {
        platform = MakeScriptedPlatform(script);
        program = std::make_unique<Program>();
        if (!InitProgram(*program, platform, 1920, 1080))
            std::abort();
        PrepareMaterials(*program);
    }
    ~EmptyProgram() { ShutdownProgram(*program); }
    ScriptedPlatform script;
    Platform platform;
    std::unique_ptr<Program> program;
};

// RenderFrame's clears for a model, motion blur off (range 0) or on (1).
void BM_RenderFrameClears(benchmark::State& state)
{
    static EmptyProgram empty;
    Program& p = *empty.program;
    RowOf(p.panel.buttons, Row::DrawModel).state = uint8_t(state.range(0));
    RowOf(p.panel.buttons, Row::MotionBlur).state = state.range(1) ? State::On : State::Off;
    for (size_t i = 0; i < kPixels; ++i)
        p.screen.FrameBuffer[i] = uint32_t(i * 2654435761u) & 0x00FFFFFF;
    // Each frame forgets what the last one drew, so it clears every buffer whole.
    for (auto _ : state) {
        ForgetDrawnArea(p.screen);
        RenderFrame(p);
    }
    const int64_t words = state.range(0) == 19 ? 5 : (state.range(0) == 15 ? 3 : 2);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels) * 4 * words);
}
BENCHMARK(BM_RenderFrameClears)
    ->ArgNames({"model", "blur"})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({10, 0})
    ->Args({15, 0})
    ->Args({19, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A picture as the smear meets it in a frame: the 65,536-face ring drawn
// by model 2 over its own trails for a few turns with motion blur on.
std::vector<uint32_t> TrailPicture(Program& p)
{
    const Ring ring = MakeRingOfFaces(65536);
    Mesh next;
    next.VertexCount = int32_t(ring.vertices.size());
    next.FaceCount = int32_t(ring.faces.size());
    if (!ReserveMesh(next, *p.platform, MeshArrays::All))
        std::abort();
    std::copy(ring.vertices.begin(), ring.vertices.end(), next.Vertices);
    std::copy(ring.faces.begin(), ring.faces.end(), next.Faces);
    InstallMesh(p.mesh, next, *p.platform);
    RebuildMesh(p.mesh, p.panel.buttons, p.workers, *p.platform);
    RowOf(p.panel.buttons, Row::DrawModel).state = 2;
    RowOf(p.panel.buttons, Row::MotionBlur).state = State::On;
    for (int turn = 0; turn < 12; ++turn) {
        RenderFrame(p);
        AdvanceRotation(p);
    }
    return std::vector<uint32_t>(p.screen.FrameBuffer, p.screen.FrameBuffer + kPixels);
}

// The smear split over the pool as a chain of row chunks (range 0: tasks),
// the ZBuffer as its scratch, with the depth clear of those rows; each pass
// starts from the same trail picture. Tasks 0: the serial pass.
void BM_MotionBlurOnWorkers(benchmark::State& state)
{
    static EmptyProgram empty;
    static const std::vector<uint32_t> trails = TrailPicture(*empty.program);
    Buffers b;
    const int tasks = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(trails.begin(), trails.end(), b.frame);
        state.ResumeTiming();
        if (tasks == 0)
            MotionBlur(b.frame, kW, kH, 1);
        else
            MotionBlurOnWorkers(b.frame, b.depth, uint32_t(kDepthClearInt), kW, kH, empty.program->workers, tasks);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MotionBlurOnWorkers)
    ->ArgName("tasks")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a frame pays to fork and join its tasks, the work itself empty.
// Range 0: tasks; range 1: microseconds of main-thread work between forks,
// as a frame has between its clears and its face drawing.
void BM_ForkJoin(benchmark::State& state)
{
    static EmptyProgram empty;
    Program& p = *empty.program;
    const int tasks = int(state.range(0));
    const auto gap = std::chrono::microseconds(state.range(1));
    auto body = [](int) {};
    for (auto _ : state) {
        state.PauseTiming();
        const auto until = std::chrono::steady_clock::now() + gap;
        while (std::chrono::steady_clock::now() < until) {
        }
        state.ResumeTiming();
        RunWorkers(p.workers, tasks, body);
    }
}
BENCHMARK(BM_ForkJoin)
    ->ArgNames({"tasks", "gap_us"})
    ->ArgsProduct({{2, 4, 8, 15}, {0, 20}})
    ->Args({2, 100})
    ->Args({4, 100})
    ->Args({2, 2000})
    ->UseRealTime();

} // namespace

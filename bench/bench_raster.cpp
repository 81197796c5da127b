// The face drawing of models 0 to 14 on a typical frame: a torus of 4,096 or
// 65,536 faces on the 1520 x 980 view of a 1920 x 1080 screen, turned a
// little so no face is edge-on. Times one band, both bands one
// after the other (the work the two band tasks share), the main-thread models,
// and model 0's floor and shadows. The buffers are cleared outside the timing.
#include "ring_geometry.h"

#include "base/vec.h"
#include "platform/platform_scripted.h"
#include "raster/regions.h"
#include "render/draw_faces.h"
#include "render/floor_shadow.h"
#include "render/screen_buffers.h"
#include "render/view_corners.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "scene/view.h"
#include "shell/program.h"
#include "shell/startup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

struct TorusFrame {
    ScriptedPlatform script;
    Platform platform{};
    std::unique_ptr<Program> program = std::make_unique<Program>();

    explicit TorusFrame(int faces)
    {
        platform = MakeScriptedPlatform(script);
        Program& p = *program;
        if (!InitProgram(p, platform, 1920, 1080))
            std::abort();
        PrepareMaterials(p);
        const Ring ring = MakeRingOfFaces(faces);
        Mesh next;
        next.VertexCount = int32_t(ring.vertices.size());
        next.FaceCount = int32_t(ring.faces.size());
        if (!ReserveMesh(next, *p.platform, MeshArrays::All))
            std::abort();
        std::memcpy(next.Vertices, ring.vertices.data(), ring.vertices.size() * sizeof(Float3));
        std::memcpy(next.Faces, ring.faces.data(), ring.faces.size() * sizeof(Face));
        InstallMesh(p.mesh, next, *p.platform);
        RebuildMesh(p.mesh, p.panel.buttons, p.workers, *p.platform);

        // TurnX = 20, TurnY = 12 steps, at the start-up zoom H/2, centred.
        const float ax = 20 * kAngleStep, ay = 12 * kAngleStep;
        const Mat3 view = RotationFromSinCos(std::sin(ax), std::cos(ax), std::sin(ay), std::cos(ay), 0.f, 1.f);
        Mat3 scaled = view;
        ScaleMatrix(scaled, float(p.screen.H) / 2);
        Mesh& m = p.mesh;
        TransformPoints(m.Vertices, m.ViewPositions, size_t(m.VertexCount), scaled);
        TransformPoints(m.VertexNormals, m.ViewVertexNormals, size_t(m.VertexCount), view);
        centred.assign(m.ViewPositions, m.ViewPositions + m.VertexCount);
        for (int32_t i = 0; i < m.VertexCount; ++i) {
            m.ViewPositions[i].x += float(p.screen.W / 2);
            m.ViewPositions[i].y += float(p.screen.H / 2);
        }
        onScreen.assign(m.ViewPositions, m.ViewPositions + m.VertexCount);
    }
    ~TorusFrame() { ShutdownProgram(*program); }

    // The inputs with the per-vertex corner values of `model` computed (the
    // frame computes them before the face drawing; not timed here).
    FrameInputs Inputs(int model)
    {
        Program& p = *program;
        const FrameInputs in{&p.mesh, &p.lights, &p.materials, &p.screen, model};
        ComputeVertexCorners(in, 0, p.mesh.VertexCount);
        return in;
    }
    void Clear(int model)
    {
        ScreenBuffers& s = program->screen;
        const size_t n = size_t(s.W) * size_t(s.H);
        uint32_t depth = uint32_t(kDepthClearInt);
        if (model == 9 || model == 10 || model >= 13)
            std::memcpy(&depth, &kDepthClearFloat, 4);
        FillWords(s.FrameBuffer, n, 0);
        FillWords(s.ZBuffer, n, depth);
    }
    void UsePositions(const std::vector<Float3>& positions)
    {
        std::memcpy(program->mesh.ViewPositions, positions.data(), positions.size() * sizeof(Float3));
    }

    std::vector<Float3> centred, onScreen;
};

TorusFrame& Frame(int faces)
{
    static std::map<int, std::unique_ptr<TorusFrame>> frames;
    auto& f = frames[faces];
    if (!f)
        f = std::make_unique<TorusFrame>(faces);
    return *f;
}

// Range 0: model 0 .. 8; range 1: faces; range 2: 0 both bands, 1 the top band only.
void BM_DrawFacesBand(benchmark::State& state)
{
    const int model = int(state.range(0));
    TorusFrame& f = Frame(int(state.range(1)));
    const bool topOnly = state.range(2) != 0;
    const int H = f.program->screen.H;
    const FrameInputs in = f.Inputs(model);
    for (auto _ : state) {
        state.PauseTiming();
        f.Clear(model);
        state.ResumeTiming();
        DrawFacesBand(in, BandFor(0, 2, H));
        if (!topOnly)
            DrawFacesBand(in, BandFor(1, 2, H));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFacesBand)
    ->ArgNames({"model", "faces", "top_only"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {4096, 65536}, {0}})
    ->Args({1, 4096, 1})
    ->Args({2, 4096, 1})
    ->Args({5, 4096, 1})
    ->Unit(benchmark::kMillisecond);

// Models 9 .. 14 on the main thread.
void BM_DrawFacesMainThread(benchmark::State& state)
{
    const int model = int(state.range(0));
    TorusFrame& f = Frame(int(state.range(1)));
    const FrameInputs in = f.Inputs(model);
    for (auto _ : state) {
        state.PauseTiming();
        f.Clear(model);
        state.ResumeTiming();
        DrawFacesMainThread(in);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFacesMainThread)
    ->ArgNames({"model", "faces"})
    ->ArgsProduct({{9, 10, 11, 12, 13, 14}, {4096, 65536}})
    ->Unit(benchmark::kMillisecond);

// Model 0's pass before the bands: floor (two view-sized textured
// triangles) and every face's shadow.
void BM_FloorAndShadows(benchmark::State& state)
{
    TorusFrame& f = Frame(int(state.range(0)));
    f.UsePositions(f.centred);
    const FrameInputs in = f.Inputs(0);
    for (auto _ : state) {
        state.PauseTiming();
        f.Clear(0);
        state.ResumeTiming();
        DrawFloorAndShadows(in);
        benchmark::ClobberMemory();
    }
    f.UsePositions(f.onScreen);
}
BENCHMARK(BM_FloorAndShadows)->ArgNames({"faces"})->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

} // namespace

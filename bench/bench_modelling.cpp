// Modelling commands: the teapot build and "do triang." on a 65,000-face object.
#include "modelling/subdivide.h"
#include "platform/platform_scripted.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/history.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "shell/startup.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct BenchProgram {
    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
    std::unique_ptr<Program> program = std::make_unique<Program>();
    BenchProgram()
    {
        if (!InitProgram(*program, platform, 1920, 1080))
            std::abort();
    }
    ~BenchProgram() { ShutdownProgram(*program); }
};

// A bumpy 180 x 180 grid of quads split into two triangles each: 64,800 faces.
void MakeGridMesh(Program& p, int n)
{
    Mesh next;
    next.VertexCount = (n + 1) * (n + 1);
    next.FaceCount = 2 * n * n;
    if (!ReserveMesh(next, *p.platform, MeshArrays::All))
        std::abort();
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            next.Vertices[y * (n + 1) + x] = {float(x), float(y), float((x * 7 + y * 13) % 5)};
    int f = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            next.Faces[f++] = {a, b, c};
            next.Faces[f++] = {b, d, c};
        }
    InstallMesh(p.mesh, next, *p.platform);
    RebuildMesh(p.mesh, p.panel.buttons, p.workers, *p.platform);
}

void BM_TeapotBuild(benchmark::State& state)
{
    BenchProgram b;
    Program& p = *b.program;
    RowOf(p.panel.buttons, Row::ApproxTolerance).state = uint8_t(state.range(0));
    for (auto _ : state) {
        RowOf(p.panel.buttons, Row::BezierSurface).state = State::BezierTeapot;
        RunCommand(p, int(Row::BezierSurface));
        benchmark::DoNotOptimize(p.mesh.Vertices[0]);
    }
    state.counters["vertices"] = p.mesh.VertexCount;
}
// "set ap tol" 1 (the default, with the seam merge) and 3 (no merge).
BENCHMARK(BM_TeapotBuild)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// The whole command: subdivision, the derived arrays, the rebuild.
void BM_TriangulateCommand(benchmark::State& state)
{
    BenchProgram b;
    Program& p = *b.program;
    for (auto _ : state) {
        state.PauseTiming();
        MakeGridMesh(p, 180);
        state.ResumeTiming();
        RunCommand(p, int(Row::DoTriangulate));
        benchmark::DoNotOptimize(p.mesh.Faces[0]);
    }
    state.counters["faces"] = p.mesh.FaceCount;
}
BENCHMARK(BM_TriangulateCommand)->Unit(benchmark::kMillisecond);

// The same command without the window procedure's undo copy and compare.
void BM_TriangulateWithoutUndoStep(benchmark::State& state)
{
    BenchProgram b;
    Program& p = *b.program;
    for (auto _ : state) {
        state.PauseTiming();
        MakeGridMesh(p, 180);
        state.ResumeTiming();
        TriangulateCommand(p);
        benchmark::DoNotOptimize(p.mesh.Faces[0]);
    }
    state.counters["faces"] = p.mesh.FaceCount;
}
BENCHMARK(BM_TriangulateWithoutUndoStep)->Unit(benchmark::kMillisecond);

// Ctrl+Z then Ctrl+Y of that subdivision: two whole objects restored.
void BM_UndoRedoTriangulation(benchmark::State& state)
{
    BenchProgram b;
    Program& p = *b.program;
    MakeGridMesh(p, 180);
    RunCommand(p, int(Row::DoTriangulate));
    for (auto _ : state) {
        if (!UndoObjectChange(p) || !RedoObjectChange(p))
            std::abort();
        benchmark::DoNotOptimize(p.mesh.Faces[0]);
    }
    state.counters["faces"] = p.mesh.FaceCount;
}
BENCHMARK(BM_UndoRedoTriangulation)->Unit(benchmark::kMillisecond);

// Subdivide alone (midpoints and children, four tasks).
void BM_Subdivide(benchmark::State& state)
{
    BenchProgram b;
    Program& p = *b.program;
    MakeGridMesh(p, 180);
    for (auto _ : state) {
        Mesh refined;
        if (!Subdivide(p.mesh, refined, p.workers, *p.platform))
            std::abort();
        benchmark::DoNotOptimize(refined.Faces[0]);
        ReleaseMesh(refined, *p.platform, MeshArrays::All);
    }
}
BENCHMARK(BM_Subdivide)->Unit(benchmark::kMillisecond);

// For comparison: the face edges found by a scan of the edge list, one thread.
void BM_FaceEdgesByListScan(benchmark::State& state)
{
    BenchProgram b;
    Program& p = *b.program;
    MakeGridMesh(p, 180);
    const Mesh& m = p.mesh;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t f = 0; f < m.FaceCount; ++f) {
            const Face q = m.Faces[f];
            sum += FindEdgeLinear(m.Edges, m.EdgeCount, q.i0, q.i1);
            sum += FindEdgeLinear(m.Edges, m.EdgeCount, q.i1, q.i2);
            sum += FindEdgeLinear(m.Edges, m.EdgeCount, q.i0, q.i2);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FaceEdgesByListScan)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

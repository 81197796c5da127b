// Models 19 and 20 on 5,000 copies of one triangle at a 640 x 480 view: the
// layer lists of model 20 keep only the ten slots its shading reads, so its
// frame stays within a small factor of model 19's however deep the stack.
#include "platform/platform_scripted.h"
#include "render/frame_records.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "shell/startup.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kCopies = 5000;

struct StackedProgram {
    StackedProgram()
    {
        platform = MakeScriptedPlatform(script);
        program = std::make_unique<Program>();
        Program& p = *program;
        if (!InitProgram(p, platform, 1040, 580))     // a 640 x 480 view
            std::abort();
        PrepareMaterials(p);
        Mesh next;
        next.VertexCount = 3;
        next.FaceCount = kCopies;
        if (!ReserveMesh(next, platform, MeshArrays::All))
            std::abort();
        next.Vertices[0] = {-1, -1, 0};
        next.Vertices[1] = {1, -1, 0};
        next.Vertices[2] = {0, 1, 0};
        for (int f = 0; f < kCopies; ++f)
            next.Faces[f] = {0, 1, 2};
        InstallMesh(p.mesh, next, platform);
        RebuildMesh(p.mesh, p.panel.buttons, p.workers, *p.platform);
    }
    ~StackedProgram() { ShutdownProgram(*program); }
    ScriptedPlatform script;
    Platform platform;
    std::unique_ptr<Program> program;
};

void BM_StackedCopies(benchmark::State& state)
{
    static StackedProgram stacked;
    Program& p = *stacked.program;
    RowOf(p.panel.buttons, Row::DrawModel).state = uint8_t(state.range(0));
    p.view.TurnY = 0;
    p.view.TurnX = 0;
    p.view.TurnZ = 0;
    for (auto _ : state) {
        RenderFrame(p);
        AdvanceRotation(p);
    }
}
BENCHMARK(BM_StackedCopies)
    ->ArgName("model")
    ->Arg(19)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

} // namespace

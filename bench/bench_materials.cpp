// Start-up material building: light map, environment map, bump map, textures.
#include "materials/lights.h"
#include "materials/textures.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The order matters: InitLights sets up the table that NormaliseLightTable then works on. Callers
// do this before their loops, so it is in none of the times.
std::unique_ptr<Lights> StartupLights()
{
    auto l = std::make_unique<Lights>();
    InitLights(*l);
    NormaliseLightTable(*l);
    return l;
}

void BM_LightMap(benchmark::State& state)
{
    auto l = StartupLights();
    for (auto _ : state) {
        BuildLightMap(*l);
        benchmark::DoNotOptimize(l->LightMap[1000]);
    }
}
BENCHMARK(BM_LightMap)->Unit(benchmark::kMillisecond);

void BM_EnvMap(benchmark::State& state)
{
    auto l = StartupLights();
    for (auto _ : state) {
        BuildEnvMap(*l);
        benchmark::DoNotOptimize(l->EnvMap[1000]);
    }
}
BENCHMARK(BM_EnvMap)->Unit(benchmark::kMillisecond);

void BM_BumpMap(benchmark::State& state)
{
    auto m = std::make_unique<Materials>();
    // Filled once before the loop, so that only the bump map is timed, for each of the two
    // arguments 0 and 1.
    FillStripes(*m);
    for (auto _ : state) {
        BuildBumpMap(*m, uint8_t(state.range(0)));
        benchmark::DoNotOptimize(m->BumpMap[1000]);
    }
}
BENCHMARK(BM_BumpMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One figure for the three fills together; a change in it does not tell which of them became
// slower.
void BM_Textures(benchmark::State& state)
{
    auto m = std::make_unique<Materials>();
    for (auto _ : state) {
        FillStripes(*m);
        FillXorPattern(*m);
        FillWhite(*m);
        benchmark::DoNotOptimize(m->Texture[1000]);
    }
}
BENCHMARK(BM_Textures)->Unit(benchmark::kMillisecond);

void BM_StartupMaterials(benchmark::State& state)
{
    auto l = StartupLights();
    auto m = std::make_unique<Materials>();
    for (auto _ : state) {
        // The four steps share one figure. Setting up the lights stays outside, so it is not quite
        // the whole cost of preparing them.
        BuildEnvMap(*l);
        BuildLightMap(*l);
        BuildBumpMap(*m, 0);
        FillStripes(*m);
        benchmark::DoNotOptimize(m->Texture[1000]);
    }
}
BENCHMARK(BM_StartupMaterials)->Unit(benchmark::kMillisecond);

} // namespace

// Reading, rebuilding and cleaning generated objects of about 4,000, 65,000
// and 260,000 faces, all on one core.
#include "io/reader_3ds.h"
#include "io/reader_asc.h"
#include "io/writers.h"
#include "platform/platform_scripted.h"
#include "platform/workers.h"
#include "scene/cleanup.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "base/vec.h"
#include "shell/panel.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

// A torus of rings x segments quads, two triangles each, whose seam vertices
// are repeated (as an exporter splitting texture seams writes them).
struct Torus {
    std::vector<Float3> vertices;
    std::vector<Face> faces;
};

// Rounds down to a whole grid, about twice as many segments as rings, so the result has somewhat
// fewer faces than asked. For 4000: 2000 quads, sqrt(1000) gives 31 rings, 2000 / 31 gives 64
// segments, and 2 * 31 * 64 = 3968 faces. The other sizes give 64,770 and 259,588. `faces` must be
// at least 4, since below that rings becomes 0 and the division fails.
Torus MakeTorus(int faces)
{
    const int quads = faces / 2;
    const int rings = int(std::sqrt(quads / 2.0)), segments = quads / rings;
    Torus t;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            // The remainders bring the last ring and the last segment back to angle 0 exactly, so
            // the seam copies equal their originals bit for bit. Computing the sine of a rounded
            // full turn would leave small differences.
            const float a = 6.2831853f * float(r % rings) / float(rings), b = 6.2831853f * float(s % segments) / float(segments);
            t.vertices.push_back({(3 + std::cos(b)) * std::cos(a), (3 + std::cos(b)) * std::sin(a), std::sin(b)});
        }
    // The stride counts the repeated column, and the faces at the seam use the copies instead of
    // wrapping to index 0. So every vertex belongs to some face, the copies included.
    auto at = [&](int r, int s) { return r * (segments + 1) + s; };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            t.faces.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            t.faces.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        }
    return t;
}

// Callers keep the returned reference while other sizes may be added later. That works because
// inserting into a std::map does not move its existing elements.
const Torus& TorusOf(int faces)
{
    static std::map<int, Torus> made;   // generated once per size for the whole run
    auto it = made.find(faces);
    if (it == made.end())
        it = made.emplace(faces, MakeTorus(faces)).first;
    return it->second;
}

// Members are initialised in the order declared, and `platform` is made from `script`, so `script`
// has to stay first.
struct Fixture {
    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
    ButtonTable buttons{};
    Workers workers;    // no threads: the four quarters run on the calling thread
    Fixture() { InitButtonTable(buttons); }
};

// Copies the written file into a vector so that the block can go back to the platform at once. If
// the writer fails, the block is still released and the result is empty.
std::vector<uint8_t> Image(Fixture& fx, const Torus& t, bool ascii)
{
    OutputBlock block;
    const bool ok = ascii ? BuildAscText(t.vertices.data(), int32_t(t.vertices.size()), t.faces.data(),
                                         int32_t(t.faces.size()), fx.platform, block)
                          : Build3dsImage(t.vertices.data(), int32_t(t.vertices.size()), t.faces.data(),
                                          int32_t(t.faces.size()), fx.platform, block);
    std::vector<uint8_t> bytes;
    if (ok)
        bytes.assign(block.bytes, block.bytes + block.size);
    ReleaseOutputBlock(fx.platform, block);
    return bytes;
}

// Count pass, arrays for the totals, parse pass: what loading a file costs
// once it is in memory.
bool Load(Fixture& fx, const std::vector<uint8_t>& image, bool ascii, Mesh& mesh)
{
    ObjectTotals t, w;
    if (!(ascii ? CountAscObject(image, t) : Count3dsObject(image, t)))
        return false;
    mesh.VertexCount = t.vertices;
    mesh.FaceCount = t.faces;
    if (!ReserveMesh(mesh, fx.platform, MeshArrays::All))
        return false;
    return (ascii ? ParseAscObject(image, mesh.Vertices, t.vertices, mesh.Faces, t.faces, w)
                  : Parse3dsObject(image, mesh.Vertices, t.vertices, mesh.Faces, t.faces, w))
        .ok();
}

void ReadFile(benchmark::State& state, bool ascii)
{
    Fixture fx;
    const auto image = Image(fx, TorusOf(int(state.range(0))), ascii);
    for (auto _ : state) {
        Mesh mesh;
        if (!Load(fx, image, ascii, mesh))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(mesh.Vertices);
        ReleaseMesh(mesh, fx.platform, MeshArrays::All);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
void BM_Read3ds(benchmark::State& state) { ReadFile(state, false); }
void BM_ReadAsc(benchmark::State& state) { ReadFile(state, true); }

void BM_Rebuild(benchmark::State& state)
{
    Fixture fx;
    Mesh mesh;
    Load(fx, Image(fx, TorusOf(int(state.range(0))), false), false, mesh);
    for (auto _ : state) {
        FitToUnitCube(mesh.Vertices, size_t(mesh.VertexCount));
        RebuildScratch scratch;
        ReserveRebuildScratch(scratch, mesh.VertexCount, mesh.FaceCount, fx.platform);
        RecomputeDerived(mesh, fx.buttons, fx.workers, INT_MAX, INT_MAX, scratch);
        ReleaseRebuildScratch(scratch, fx.platform);
        benchmark::DoNotOptimize(mesh.EdgeCount);
    }
    ReleaseMesh(mesh, fx.platform, MeshArrays::All);
}

// The whole road of a 3DS object from its image to a drawable mesh.
void BM_LoadAndRebuild(benchmark::State& state)
{
    Fixture fx;
    const auto image = Image(fx, TorusOf(int(state.range(0))), false);
    for (auto _ : state) {
        Mesh mesh;
        Load(fx, image, false, mesh);
        FitToUnitCube(mesh.Vertices, size_t(mesh.VertexCount));
        RebuildScratch scratch;
        ReserveRebuildScratch(scratch, mesh.VertexCount, mesh.FaceCount, fx.platform);
        RecomputeDerived(mesh, fx.buttons, fx.workers, INT_MAX, INT_MAX, scratch);
        ReleaseRebuildScratch(scratch, fx.platform);
        benchmark::DoNotOptimize(mesh.EdgeCount);
        ReleaseMesh(mesh, fx.platform, MeshArrays::All);
    }
}

void BM_BuildEdges(benchmark::State& state)
{
    Fixture fx;
    Mesh mesh;
    Load(fx, Image(fx, TorusOf(int(state.range(0))), false), false, mesh);
    for (auto _ : state) {
        RebuildScratch scratch;
        ReserveRebuildScratch(scratch, mesh.VertexCount, mesh.FaceCount, fx.platform);
        benchmark::DoNotOptimize(BuildEdges(mesh, scratch));
        ReleaseRebuildScratch(scratch, fx.platform);
    }
    ReleaseMesh(mesh, fx.platform, MeshArrays::All);
}

void BM_VertexNormals(benchmark::State& state)
{
    Fixture fx;
    Mesh mesh;
    Load(fx, Image(fx, TorusOf(int(state.range(0))), false), false, mesh);
    ComputeFaceNormals(mesh, fx.workers, INT_MAX);
    for (auto _ : state) {
        RebuildScratch scratch;
        ReserveRebuildScratch(scratch, mesh.VertexCount, mesh.FaceCount, fx.platform);
        ComputeVertexNormals(mesh, fx.workers, INT_MAX, scratch);
        ReleaseRebuildScratch(scratch, fx.platform);
        benchmark::DoNotOptimize(mesh.VertexNormals);
    }
    ReleaseMesh(mesh, fx.platform, MeshArrays::All);
}

// The torus's vertices and faces as the mesh's object (arrays reserved).
void PutTorus(const Torus& t, Mesh& mesh)
{
    // Both counts are restored along with the arrays, because the cleanup lowers them. The copies
    // are not checked against the room available: the mesh must have been reserved for this same
    // torus, as ReserveTorusMesh does.
    mesh.VertexCount = int32_t(t.vertices.size());
    mesh.FaceCount = int32_t(t.faces.size());
    std::memcpy(mesh.Vertices, t.vertices.data(), t.vertices.size() * sizeof(Float3));
    std::memcpy(mesh.Faces, t.faces.data(), t.faces.size() * sizeof(Face));
}

void ReserveTorusMesh(Fixture& fx, const Torus& t, Mesh& mesh)
{
    mesh.VertexCount = int32_t(t.vertices.size());
    mesh.FaceCount = int32_t(t.faces.size());
    ReserveMesh(mesh, fx.platform, MeshArrays::All);
}

// "Rm red ver" at its default tolerance: the repeated seam vertices merge.
void BM_RemoveRedundant(benchmark::State& state)
{
    Fixture fx;
    const Torus& t = TorusOf(int(state.range(0)));
    Mesh mesh;
    ReserveTorusMesh(fx, t, mesh);
    for (auto _ : state) {
        state.PauseTiming();
        PutTorus(t, mesh);
        state.ResumeTiming();
        RemoveRedundantVertices(mesh, 0.0009f, false, fx.platform);
    }
    state.counters["merged"] = double(int64_t(t.vertices.size()) - mesh.VertexCount);
    ReleaseMesh(mesh, fx.platform, MeshArrays::All);
}

void BM_RemoveOrphans(benchmark::State& state)
{
    Fixture fx;
    const Torus& t = TorusOf(int(state.range(0)));
    Mesh mesh;
    ReserveTorusMesh(fx, t, mesh);
    for (auto _ : state) {
        state.PauseTiming();
        PutTorus(t, mesh);
        state.ResumeTiming();
        RemoveOrphanVertices(mesh, fx.platform);
    }
    ReleaseMesh(mesh, fx.platform, MeshArrays::All);
}

void BM_Write3ds(benchmark::State& state)
{
    Fixture fx;
    const Torus& t = TorusOf(int(state.range(0)));
    for (auto _ : state) {
        OutputBlock block;
        Build3dsImage(t.vertices.data(), int32_t(t.vertices.size()), t.faces.data(), int32_t(t.faces.size()),
                      fx.platform, block);
        benchmark::DoNotOptimize(block.size);
        // Released in every pass, so the blocks do not pile up and their release counts in the
        // time.
        ReleaseOutputBlock(fx.platform, block);
    }
}

void BM_WriteAsc(benchmark::State& state)
{
    Fixture fx;
    const Torus& t = TorusOf(int(state.range(0)));
    for (auto _ : state) {
        OutputBlock block;
        BuildAscText(t.vertices.data(), int32_t(t.vertices.size()), t.faces.data(), int32_t(t.faces.size()),
                     fx.platform, block);
        benchmark::DoNotOptimize(block.size);
        ReleaseOutputBlock(fx.platform, block);
    }
}

// Starts without an arrow and ends without a semicolon because each registration below supplies
// both. The three numbers reach the benchmarks as range(0).
#define QUARVEL_IO_SIZES Arg(4000)->Arg(65000)->Arg(260000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Read3ds)->QUARVEL_IO_SIZES;
BENCHMARK(BM_ReadAsc)->QUARVEL_IO_SIZES;
BENCHMARK(BM_Rebuild)->QUARVEL_IO_SIZES;
BENCHMARK(BM_LoadAndRebuild)->QUARVEL_IO_SIZES;
BENCHMARK(BM_BuildEdges)->QUARVEL_IO_SIZES;
BENCHMARK(BM_VertexNormals)->QUARVEL_IO_SIZES;
BENCHMARK(BM_RemoveRedundant)->QUARVEL_IO_SIZES;
BENCHMARK(BM_RemoveOrphans)->QUARVEL_IO_SIZES;
BENCHMARK(BM_Write3ds)->QUARVEL_IO_SIZES;
BENCHMARK(BM_WriteAsc)->QUARVEL_IO_SIZES;

} // namespace

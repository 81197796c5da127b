// A 1,000,000-triangle binary STL and binary PLY: the scene importer alone
// (reading the file itself) against the program's whole load of the same
// file (read, detect, fork the import child, parse, weld, pipe the answer
// back, check it). Compare the medians of the two.
#include "io/file_image.h"
#include "io/import_child.h"
#include "parsers/foreign_readers.h"
#include "platform/files.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The grid makes exactly this many triangles only if the number is a multiple of 2 * kColumns =
// 2000, because MakeGrid's row count is an integer division. ProgramLoad compares the loaded face
// count with it, so a value that does not divide evenly would make each load count as failed.
constexpr int kTriangles = 1000000;

struct Grid {
    std::vector<Float3> vertices;
    std::vector<Face> faces;
};

// A wavy sheet of kTriangles triangles over shared vertices.
Grid MakeGrid()
{
    // 1000000 / 2000 gives 500 rows of 1000 quads. Both vertex loops run to and including the
    // limit, so there are 501 * 1001 = 501,501 vertices.
    constexpr int kColumns = 1000, kRows = kTriangles / (2 * kColumns);
    Grid g;
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kColumns; ++c)
            g.vertices.push_back({float(c) * 0.01f, float(r) * 0.01f, std::sin(float(c + r) * 0.05f)});
    // Vertices lie row by row, and a row has one vertex more than it has quads, hence the stride
    // of kColumns + 1: at(1, 0) is 1001.
    auto at = [](int r, int c) { return r * (kColumns + 1) + c; };
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // Both triangles share the diagonal from (r, c) to (r + 1, c + 1) and wind the same
            // way round, so the sheet has one consistent side.
            g.faces.push_back({at(r, c), at(r + 1, c), at(r + 1, c + 1)});
            g.faces.push_back({at(r, c), at(r + 1, c + 1), at(r, c + 1)});
        }
    return g;
}

// Appends the bytes as they lie in memory, so numbers land in the host's byte order. The files
// come out little-endian, as the PLY header declares, only on a little-endian machine.
void Put(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// Makes the test file on the first call and reuses it from the temporary directory afterwards, in
// later runs too. Only the name is checked, not the contents: after a change to the grid or to a
// layout below, the old file has to be deleted or the name changed.
std::string WriteOnce(const char* name, bool ply)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    if (std::filesystem::exists(path))
        return path;
    const Grid g = MakeGrid();
    std::vector<uint8_t> bytes;
    if (ply) {
        const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex "
                                   + std::to_string(g.vertices.size())
                                   + "\nproperty float x\nproperty float y\nproperty float z\nelement face "
                                   + std::to_string(g.faces.size())
                                   + "\nproperty list uchar int vertex_indices\nend_header\n";
        Put(bytes, header.data(), header.size());
        // Vertices go out as one block, so Float3 has to be three packed floats to match the three
        // properties in the header. Each face then takes 13 bytes: the count byte 3 and three
        // 32-bit indices.
        Put(bytes, g.vertices.data(), g.vertices.size() * sizeof(Float3));
        for (const Face& f : g.faces) {
            const uint8_t three = 3;
            Put(bytes, &three, 1);
            Put(bytes, &f, sizeof f);
        }
    } else {
        // Binary STL is an 80-byte header, a 32-bit triangle count and 50 bytes per triangle
        // (normal 12, corners 36, attributes 2), here 50,000,084 bytes in all.
        bytes.resize(80, 0);
        const uint32_t n = uint32_t(g.faces.size());
        Put(bytes, &n, 4);
        for (const Face& f : g.faces) {
            const float normal[3] = {0, 0, 1};
            Put(bytes, normal, sizeof normal);
            // STL has no index list, so every triangle repeats its corners: 3,000,000 points for
            // 501,501 distinct vertices. This repetition is what gives the weld its work.
            for (int32_t i : {f.i0, f.i1, f.i2})
                Put(bytes, &g.vertices[size_t(i)], sizeof(Float3));
            const uint16_t attributes = 0;
            Put(bytes, &attributes, 2);
        }
    }
    WriteFileReplacing(path.c_str(), bytes.data(), bytes.size());
    return path;
}

// `flags` 0 is the plain import; with aiProcess_JoinIdenticalVertices the
// importer also welds, the work the program's load does as well.
void AssimpAlone(benchmark::State& state, bool ply, unsigned flags)
{
    const std::string path = WriteOnce(ply ? "quarvel-bench-1m.ply" : "quarvel-bench-1m.stl", ply);
    for (auto _ : state) {
        // The importer owns the scene it returns and frees it when destroyed. A new one per pass
        // keeps that release inside the timing and carries nothing over.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, flags);
        if (!scene || scene->mNumMeshes == 0) {
            state.SkipWithError("the importer read nothing");
            break;
        }
        benchmark::DoNotOptimize(scene->mMeshes[0]->mNumFaces);
    }
}

void ProgramLoad(benchmark::State& state, bool ply)
{
    const std::string path = WriteOnce(ply ? "quarvel-bench-1m.ply" : "quarvel-bench-1m.stl", ply);
    for (auto _ : state) {
        std::vector<uint8_t> image;
        ReadWholeFile(path.c_str(), image);
        ImportRequest r;
        r.image = image;
        r.path = path.c_str();
        r.limits = DefaultImportLimits(image.size());
        if (KindOfImage(image, path, r.format) != FileKind::Foreign) {
            state.SkipWithError("not taken for a foreign file");
            break;
        }
        ImportedMesh mesh;
        if (ImportIsolated(r, mesh).result != ImportResult::Done || mesh.faces.size() != size_t(kTriangles)) {
            state.SkipWithError("the load failed");
            break;
        }
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
}

// The parse and weld alone, in this process: what the child round trip adds
// is the difference to ProgramLoad.
void InProcess(benchmark::State& state, bool ply)
{
    const std::string path = WriteOnce(ply ? "quarvel-bench-1m.ply" : "quarvel-bench-1m.stl", ply);
    std::vector<uint8_t> image;
    ReadWholeFile(path.c_str(), image);
    ForeignFormat format;
    KindOfImage(image, path, format);
    for (auto _ : state) {
        ImportedMesh mesh;
        ImportForeignImage(image, format, path, mesh, nullptr);
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
}

void BM_ImportStl1MInProcess(benchmark::State& s) { InProcess(s, false); }
void BM_ImportPly1MInProcess(benchmark::State& s) { InProcess(s, true); }
void BM_ImportStl1MAssimpAlone(benchmark::State& s) { AssimpAlone(s, false, 0); }
void BM_ImportStl1MAssimpWelding(benchmark::State& s) { AssimpAlone(s, false, aiProcess_JoinIdenticalVertices); }
void BM_ImportPly1MAssimpWelding(benchmark::State& s) { AssimpAlone(s, true, aiProcess_JoinIdenticalVertices); }
void BM_ImportStl1MProgramLoad(benchmark::State& s) { ProgramLoad(s, false); }
void BM_ImportPly1MAssimpAlone(benchmark::State& s) { AssimpAlone(s, true, 0); }
void BM_ImportPly1MProgramLoad(benchmark::State& s) { ProgramLoad(s, true); }

// Alternated, so a busy moment of the machine falls on both sides alike.
BENCHMARK(BM_ImportStl1MAssimpAlone)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
// The seven repetitions are reported as aggregates only. The median is the fourth of the sorted
// times, so a single slow repetition hardly moves it.
BENCHMARK(BM_ImportStl1MProgramLoad)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImportPly1MAssimpAlone)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImportPly1MProgramLoad)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImportStl1MAssimpWelding)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImportPly1MAssimpWelding)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImportStl1MInProcess)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImportPly1MInProcess)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

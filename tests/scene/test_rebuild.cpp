// The rebuild: normals, texture coordinates and edges against the plain scans.
#include "base/simd.h"
#include "io/reader_3ds.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "base/button_table.h"
#include "base/vec.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

namespace {

// For each vertex, every face entry from the start that names it adds its
// face's normal; then the mean by the approximate reciprocal, normalised.
std::vector<Float3> LiteralVertexNormals(const Mesh& m)
{
    std::vector<Float3> out(size_t(m.VertexCount));
    const int32_t* entries = &m.Faces[0].i0;
    for (int32_t v = 0; v < m.VertexCount; ++v) {
        Float3 sum{0, 0, 0};
        int32_t count = 0;
        for (int64_t e = 0; e < int64_t(m.FaceCount) * 3; ++e)
            if (entries[e] == v) {
                sum = Vec3Add(sum, m.FaceNormals[e / 3]);
                ++count;
            }
        Float3 mean = count ? Vec3Scale(sum, ApproxRcp(float(count))) : Float3{0, 0, 0};
        Vec3Normalize(mean);
        out[size_t(v)] = mean;
    }
    return out;
}

// The list search: each face edge (i0, i1), (i1, i2), (i2, i0) is looked up in
// both orientations among the edges so far and appended when absent.
std::vector<Edge> LiteralEdges(const Mesh& m)
{
    std::vector<Edge> list;
    for (int32_t f = 0; f < m.FaceCount; ++f) {
        const Face& face = m.Faces[f];
        for (Edge e : {Edge{face.i0, face.i1}, Edge{face.i1, face.i2}, Edge{face.i2, face.i0}}) {
            bool found = false;
            for (const Edge& s : list)
                found = found || (s.a == e.a && s.b == e.b) || (s.a == e.b && s.b == e.a);
            if (!found)
                list.push_back(e);
        }
    }
    return list;
}

// Random positions (some coincident, some collinear), faces with repeated
// indices and unused vertices.
void RandomMesh(Program& p, std::mt19937& rng, int vertices, int faces)
{
    std::uniform_real_distribution<float> coord(-3.f, 3.f);
    std::vector<Float3> v(static_cast<size_t>(vertices));
    for (Float3& q : v)
        q = {coord(rng), coord(rng), coord(rng)};
    for (int i = 0; i + 3 < vertices; i += 17) {
        v[size_t(i + 1)] = v[size_t(i)];                                        // coincident
        v[size_t(i + 2)] = {v[size_t(i)].x * 2, v[size_t(i)].y * 2, v[size_t(i)].z * 2};  // collinear with 0
    }
    const uint32_t used = uint32_t(vertices - vertices / 10);
    std::vector<Face> f(static_cast<size_t>(faces));
    for (Face& q : f) {
        q = {int32_t(rng() % used), int32_t(rng() % used), int32_t(rng() % used)};
        if (rng() % 12 == 0)
            q.i2 = q.i0;
    }
    SetTestMesh(p, v, f, false);
}

bool SameBits(const void* a, const void* b, size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

// The rebuild's scratch for objects up to the given counts, reused from case
// to case (so each step must clear what it uses).
struct Scratch {
    Platform& platform;
    RebuildScratch s;
    Scratch(Program& p, int32_t vertices, int32_t faces) : platform(*p.platform)
    {
        if (!ReserveRebuildScratch(s, vertices, faces, platform))
            throw std::runtime_error("no rebuild scratch");
    }
    ~Scratch() { ReleaseRebuildScratch(s, platform); }
};

TEST(Rebuild, VertexNormalsAndEdgesMatchTheScansOnRandomMeshes)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    std::mt19937 rng(5);
    const struct {
        int vertices, faces;
    } sizes[] = {{3, 1}, {10, 40}, {150, 199}, {800, 600}, {2000, 3000}, {40, 0}};
    Scratch scratch(p, 2000, 3000);
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.vertices) + " vertices, " + std::to_string(s.faces) + " faces");
        RandomMesh(p, rng, s.vertices, s.faces);
        FitToUnitCube(p.mesh.Vertices, size_t(p.mesh.VertexCount));
        ComputeFaceNormals(p.mesh, p.workers, INT_MAX);
        ComputeVertexNormals(p.mesh, p.workers, INT_MAX, scratch.s);
        const auto want = LiteralVertexNormals(p.mesh);
        EXPECT_TRUE(SameBits(p.mesh.VertexNormals, want.data(), want.size() * sizeof(Float3)));
        const auto edges = LiteralEdges(p.mesh);
        ASSERT_EQ(BuildEdges(p.mesh, scratch.s), int32_t(edges.size()));
        EXPECT_TRUE(SameBits(p.mesh.Edges, edges.data(), edges.size() * sizeof(Edge)));
        for (int32_t v = 0; v < p.mesh.VertexCount; ++v)
            ASSERT_TRUE(std::isfinite(p.mesh.VertexNormals[v].x) && std::isfinite(p.mesh.VertexNormals[v].z));
    }
}

// Beyond 100,000 stored edges (where a scan would split its search), against
// an ordered map of first appearances.
TEST(Rebuild, LargeEdgeListsKeepTheOrderOfFirstAppearance)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    std::mt19937 rng(17);
    Scratch scratch(p, 30000, 70000);
    for (int faces : {60001, 70000}) {
        RandomMesh(p, rng, 30000, faces);
        std::map<std::pair<int32_t, int32_t>, size_t> first;
        std::vector<Edge> want;
        for (int32_t f = 0; f < p.mesh.FaceCount; ++f) {
            const Face& face = p.mesh.Faces[f];
            for (Edge e : {Edge{face.i0, face.i1}, Edge{face.i1, face.i2}, Edge{face.i2, face.i0}})
                if (first.emplace(std::minmax(e.a, e.b), want.size()).second)
                    want.push_back(e);
        }
        ASSERT_GT(want.size(), 100000u);
        ASSERT_EQ(BuildEdges(p.mesh, scratch.s), int32_t(want.size()));
        EXPECT_TRUE(SameBits(p.mesh.Edges, want.data(), want.size() * sizeof(Edge))) << faces;
    }
}

// The four-task forms give the same bits as the calling thread, at the
// 199/200 threshold and with counts that do not divide by four.
TEST(Rebuild, ThreadedNormalsEqualTheCallingThread)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    std::mt19937 rng(8);
    Scratch scratch(p, 5001 / 2 + 3, 5001);
    for (int faces : {199, 200, 203, 5001}) {
        RandomMesh(p, rng, faces / 2 + 3, faces);
        RebuildMesh(p.mesh, p.panel.buttons, p.workers, *p.platform);
        const std::vector<Float3> fn(p.mesh.FaceNormals, p.mesh.FaceNormals + p.mesh.FaceCount);
        const std::vector<Float3> vn(p.mesh.VertexNormals, p.mesh.VertexNormals + p.mesh.VertexCount);
        std::memset(p.mesh.FaceNormals, 0, fn.size() * sizeof(Float3));
        std::memset(p.mesh.VertexNormals, 0, vn.size() * sizeof(Float3));
        ComputeFaceNormals(p.mesh, p.workers, INT_MAX);
        ComputeVertexNormals(p.mesh, p.workers, INT_MAX, scratch.s);
        EXPECT_TRUE(SameBits(p.mesh.FaceNormals, fn.data(), fn.size() * sizeof(Float3))) << faces;
        EXPECT_TRUE(SameBits(p.mesh.VertexNormals, vn.data(), vn.size() * sizeof(Float3))) << faces;
        ComputeFaceNormals(p.mesh, p.workers, 1);
        ComputeVertexNormals(p.mesh, p.workers, 1, scratch.s);
        EXPECT_TRUE(SameBits(p.mesh.FaceNormals, fn.data(), fn.size() * sizeof(Float3))) << faces;
        EXPECT_TRUE(SameBits(p.mesh.VertexNormals, vn.data(), vn.size() * sizeof(Float3))) << faces;
    }
}

// What a rebuild leaves: every derived array, the edge count, the fit's undo
// and its note.
struct Rebuilt {
    std::vector<Float3> vertices, faceNormals, vertexNormals;
    std::vector<TexCoord> texCoords;
    std::vector<Edge> edges;
    FitUndo undo;
    std::string note;
};

Rebuilt RebuildOf(Program& p, const std::vector<Float3>& v, const std::vector<Face>& f, Workers& workers, bool wide)
{
    SetTestMesh(p, v, f, false);
    Rebuilt r;
    Rederive how;
    how.wide = wide;
    how.fitNote = &r.note;
    if (!RebuildMeshAs(p.mesh, p.panel.buttons, workers, how, *p.platform))
        throw std::runtime_error("no rebuild scratch");
    const Mesh& m = p.mesh;
    r.vertices.assign(m.Vertices, m.Vertices + m.VertexCount);
    r.faceNormals.assign(m.FaceNormals, m.FaceNormals + m.FaceCount);
    r.vertexNormals.assign(m.VertexNormals, m.VertexNormals + m.VertexCount);
    r.texCoords.assign(m.TexCoords, m.TexCoords + m.VertexCount);
    r.edges.assign(m.Edges, m.Edges + m.EdgeCount);
    r.undo = m.fileFromView;
    return r;
}

template <typename T> bool SameVector(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && SameBits(a.data(), b.data(), a.size() * sizeof(T));
}

void ExpectSameRebuild(const Rebuilt& want, const Rebuilt& got)
{
    EXPECT_TRUE(SameVector(want.vertices, got.vertices)) << "fitted vertices";
    EXPECT_TRUE(SameVector(want.faceNormals, got.faceNormals)) << "face normals";
    EXPECT_TRUE(SameVector(want.vertexNormals, got.vertexNormals)) << "vertex normals";
    EXPECT_TRUE(SameVector(want.texCoords, got.texCoords)) << "texture coordinates";
    EXPECT_EQ(want.edges.size(), got.edges.size());
    EXPECT_TRUE(SameVector(want.edges, got.edges)) << "edges";
    EXPECT_TRUE(SameBits(&want.undo, &got.undo, sizeof want.undo)) << "the fit's undo";
    EXPECT_EQ(want.note, got.note);
}

// The largest 3DS objects of the corpus, when it is there.
std::vector<std::pair<std::vector<Float3>, std::vector<Face>>> LargestCorpusObjects()
{
    std::filesystem::path dir = QUARVEL_CORPUS_DIR;
    if (const char* env = std::getenv("QUARVEL_CORPUS_DIR"); env && *env)
        dir = env;
    std::vector<std::pair<std::vector<Float3>, std::vector<Face>>> objects;
    for (const char* name : {"3dm-flacon.3ds", "milfalcon.3ds", "xwing2.3ds"}) {
        std::vector<uint8_t> image;
        ObjectTotals counted, written;
        if (!ReadWholeFile((dir / "3ds" / name).string().c_str(), image) || !Count3dsObject(image, counted).ok())
            continue;
        std::vector<Float3> v(size_t(counted.vertices));
        std::vector<Face> f(size_t(counted.faces));
        if (Parse3dsObject(image, v.data(), counted.vertices, f.data(), counted.faces, written).ok())
            objects.emplace_back(std::move(v), std::move(f));
    }
    return objects;
}

// A large object's rebuild split over a pool (every step: the fit's boxes,
// normal sums, texture coordinates, the edge set's parts) gives the bits of
// the one-thread rebuild: random meshes with unused and far-out vertices (the
// fit by the used corners), a soup of distinct edges (the set's parts at
// their fullest), signed zeros and ties at the box's ends, fewer faces than
// tasks, every texture mapping, and the corpus's largest objects.
TEST(Rebuild, WideRebuildEqualsTheOneThreadRebuild)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    Workers none, few, many;
    StartWorkers(few, 2);
    StartWorkers(many, 7);
    std::mt19937 rng(23);
    struct Case {
        std::string name;
        std::vector<Float3> v;
        std::vector<Face> f;
    };
    std::vector<Case> cases;
    for (const auto& [vertices, faces] : std::vector<std::pair<int, int>>{{5, 2}, {3000, 9000}, {41000, 60000}}) {
        RandomMesh(p, rng, vertices, faces);
        cases.push_back({"random " + std::to_string(faces), {p.mesh.Vertices, p.mesh.Vertices + p.mesh.VertexCount},
                         {p.mesh.Faces, p.mesh.Faces + p.mesh.FaceCount}});
    }
    Case far = cases[1];
    far.name = "far unused vertex";
    far.v.back() = {3e30f, -2e30f, 1e30f};
    cases.push_back(far);
    Case soup{"soup", {}, {}};
    std::uniform_real_distribution<float> coord(-1.f, 1.f);
    for (int i = 0; i < 3 * 30000; ++i)
        soup.v.push_back({coord(rng), coord(rng), coord(rng)});
    for (int i = 0; i < 30000; ++i)
        soup.f.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    cases.push_back(soup);
    Case zeros{"signed zeros", {}, {}};
    for (int i = 0; i < 4000; ++i) {
        const float z = (i % 3 == 0) ? -0.f : 0.f;
        zeros.v.push_back({(i % 5 == 0) ? z : float(i % 7), (i % 2) ? -0.f : 0.f, z});
    }
    for (int i = 0; i + 2 < 4000; ++i)
        zeros.f.push_back({i, i + 1, i + 2});
    cases.push_back(zeros);
    for (auto& [v, f] : LargestCorpusObjects())
        cases.push_back({"corpus " + std::to_string(f.size()), std::move(v), std::move(f)});
    for (const Case& c : cases)
        for (uint8_t mapping : {State::MapXY, State::MapXZ, State::MapYZ, State::MapSphere}) {
            if (mapping != State::MapXY && c.name.rfind("corpus", 0) == 0)
                continue;
            SCOPED_TRACE(c.name + ", mapping " + std::to_string(mapping));
            RowOf(p.panel.buttons, Row::TexMapping).state = mapping;
            const Rebuilt want = RebuildOf(p, c.v, c.f, none, false);
            for (Workers* w : {&few, &many})
                ExpectSameRebuild(want, RebuildOf(p, c.v, c.f, *w, true));
        }
    EXPECT_FALSE(RebuildOf(p, cases[3].v, cases[3].f, none, false).note.empty()) << "the far vertex is fitted by the used corners";
    StopWorkers(few);
    StopWorkers(many);
}

TEST(Rebuild, SingleTriangle)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    const Float3 fitted[3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p.mesh.Vertices[i].x, fitted[i].x, 1e-3f);
        EXPECT_NEAR(p.mesh.Vertices[i].y, fitted[i].y, 1e-3f);
        EXPECT_EQ(p.mesh.Vertices[i].z, 0.f);
        EXPECT_NEAR(p.mesh.VertexNormals[i].z, 1.f, 1e-3f);
        EXPECT_EQ(p.mesh.VertexNormals[i].x, 0.f);
    }
    EXPECT_NEAR(p.mesh.FaceNormals[0].z, 1.f, 1e-3f);
    ASSERT_EQ(p.mesh.EdgeCount, 3);
    const Edge want[3] = {{0, 1}, {1, 2}, {2, 0}};
    EXPECT_TRUE(SameBits(p.mesh.Edges, want, sizeof want));
}

TEST(Rebuild, EdgesAreStoredOnceInTheirFirstOrientation)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    ASSERT_EQ(p.mesh.EdgeCount, 5);
    const Edge want[5] = {{0, 1}, {1, 2}, {2, 0}, {1, 3}, {3, 2}};
    EXPECT_TRUE(SameBits(p.mesh.Edges, want, sizeof want));

    // Closed meshes: V - E + F = 2.
    SetTestMesh(p, {{-1, -1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, -1}}, {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}});
    EXPECT_EQ(p.mesh.VertexCount - p.mesh.EdgeCount + p.mesh.FaceCount, 2);
    std::vector<Float3> sphere;
    std::vector<Face> faces;
    const int rings = 9, segments = 14;
    sphere.push_back({0, 0, 1});
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const float a = 3.14159f * r / rings, b = 6.28318f * s / segments;
            sphere.push_back({std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)});
        }
    sphere.push_back({0, 0, -1});
    const int south = int(sphere.size()) - 1;
    auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    for (int s = 0; s < segments; ++s) {
        faces.push_back({0, at(1, s), at(1, s + 1)});
        faces.push_back({south, at(rings - 1, s + 1), at(rings - 1, s)});
        for (int r = 1; r + 1 < rings; ++r) {
            faces.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            faces.push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        }
    }
    SetTestMesh(p, sphere, faces);
    EXPECT_EQ(p.mesh.VertexCount - p.mesh.EdgeCount + p.mesh.FaceCount, 2);
}

TEST(Rebuild, TextureCoordinatesOfTheFourMappings)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, {{-1, 1, 0}, {0.5f, -1, 1}, {0, 0, 1}, {1, 0, 0}}, {}, false);
    struct Case {
        uint8_t state;
        int vertex;
        int16_t u, v;
    } cases[] = {
        {State::MapXY, 0, 0, 512}, {State::MapXZ, 1, 0, 512}, {State::MapYZ, 1, 512, 0},
        {State::MapSphere, 2, 256, 256}, {State::MapSphere, 3, 320, 256},
    };
    for (const Case& c : cases) {
        ComputeTexCoords(p.mesh, c.state);
        EXPECT_EQ(p.mesh.TexCoords[c.vertex].u, c.u) << int(c.state) << " " << c.vertex;
        EXPECT_EQ(p.mesh.TexCoords[c.vertex].v, c.v) << int(c.state) << " " << c.vertex;
    }
}

TEST(Rebuild, ObjectWithoutFaces)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {2, 1, 0}, {5, 5, 5}}, {});
    EXPECT_EQ(p.mesh.EdgeCount, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.mesh.VertexNormals[i].x, 0.f);
        EXPECT_EQ(p.mesh.VertexNormals[i].z, 0.f);
    }
    SetTestMesh(p, {}, {});
    EXPECT_EQ(p.mesh.EdgeCount, 0);
}

} // namespace

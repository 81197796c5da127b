// Vertex clean-up, checked against the plain scans it replaces.
#include "scene/cleanup.h"
#include "scene/mesh.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace {

struct Geometry {
    std::vector<Float3> v;
    std::vector<Face> f;
    int32_t merged = 0;
};

bool InBoxLiteral(Float3 i, Float3 j, float t)
{
    const float a[3] = {i.x, i.y, i.z}, b[3] = {j.x, j.y, j.z};
    for (int k = 0; k < 3; ++k) {
        const float lo = a[k] - t, hi = a[k] + t;
        if (!(lo < b[k] && b[k] <= hi))
            return false;
    }
    return true;
}

// The scan as first described: every earlier live vertex is compared, every
// face entry rewritten on each merge, then the flagged renumbering.
Geometry LiteralRemoveRedundant(const Geometry& g, const std::vector<Float3>& normals, float t, bool care)
{
    const int32_t n = int32_t(g.v.size());
    struct Kept {
        Float3 p;
        int32_t tag;
    };
    std::vector<Kept> kept(size_t(n), Kept{{0, 0, 0}, 0});
    std::vector<int32_t> entries;
    for (const Face& f : g.f)
        entries.insert(entries.end(), {f.i0, f.i1, f.i2});
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < i; ++j) {
            if (kept[size_t(j)].tag == -1)
                continue;
            if (InBoxLiteral(g.v[size_t(i)], g.v[size_t(j)], t)
                && (!care || InBoxLiteral(normals[size_t(i)], normals[size_t(j)], 0.001f))) {
                kept[size_t(j)].tag = -1;
                for (int32_t& e : entries)
                    if (e == j)
                        e = i;
            }
        }
        kept[size_t(i)] = {g.v[size_t(i)], i};
    }
    std::vector<std::pair<int32_t, bool>> faceEntries;
    for (int32_t e : entries)
        faceEntries.push_back({e, false});
    int32_t next = 0;
    Geometry out;
    for (const Kept& k : kept) {
        if (k.tag == -1)
            continue;
        for (auto& [index, flag] : faceEntries)
            if (!flag && index == k.tag) {
                index = next;
                flag = true;
            }
        out.v.push_back(k.p);
        if (k.tag >= n - g.merged)
            ++out.merged;
        ++next;
    }
    for (size_t e = 0; e < faceEntries.size(); e += 3) {
        const int32_t a = faceEntries[e].first, b = faceEntries[e + 1].first, c = faceEntries[e + 2].first;
        if (a != b && b != c && c != a)
            out.f.push_back({a, b, c});
    }
    return out;
}

Geometry LiteralRemoveOrphans(const Geometry& g)
{
    std::vector<std::pair<Float3, int32_t>> records;
    const int32_t n = int32_t(g.v.size());
    for (int32_t v = 0; v < n; ++v) {
        bool used = false;
        for (const Face& f : g.f)
            used = used || f.i0 == v || f.i1 == v || f.i2 == v;
        if (used)
            records.push_back({g.v[size_t(v)], v});
    }
    Geometry out;
    out.f = g.f;
    for (size_t k = 0; k < records.size(); ++k) {
        for (Face& f : out.f)
            for (int32_t* e : {&f.i0, &f.i1, &f.i2})
                if (*e == records[k].second)
                    *e = int32_t(k);
        out.v.push_back(records[k].first);
        if (records[k].second >= n - g.merged)
            ++out.merged;
    }
    return out;
}

// Loads `g` (and normals) into a program's mesh without rebuilding.
void Load(Program& p, const Geometry& g, const std::vector<Float3>& normals = {})
{
    SetTestMesh(p, g.v, g.f, false);
    p.mesh.MergedVertexCount = g.merged;
    if (!normals.empty())
        std::memcpy(p.mesh.VertexNormals, normals.data(), normals.size() * sizeof(Float3));
}

Geometry FromMesh(const Mesh& m)
{
    return {{m.Vertices, m.Vertices + m.VertexCount}, {m.Faces, m.Faces + m.FaceCount}, m.MergedVertexCount};
}

bool SameBits(const std::vector<Float3>& a, const std::vector<Float3>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Float3)) == 0);
}
bool SameFaces(const std::vector<Face>& a, const std::vector<Face>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Face)) == 0);
}

std::string Describe(const Geometry& g, float t)
{
    std::ostringstream s;
    s.precision(9);
    s << "t=" << t << " merged=" << g.merged << "\nvertices:";
    for (const Float3& p : g.v)
        s << " {" << p.x << "," << p.y << "," << p.z << "}";
    s << "\nfaces:";
    for (const Face& f : g.f)
        s << " {" << f.i0 << "," << f.i1 << "," << f.i2 << "}";
    return s.str();
}

// Clusters of points around a few centres, offset by exact multiples of the
// tolerance (so box edges are hit), a few NaN coordinates (never in a box),
// plus faces with repeated indices, zero
// area and unused vertices.
Geometry RandomMesh(std::mt19937& rng, float t, int vertices, int faces)
{
    const float centres[] = {-1.f, -0.3f, 0.f, 0.5f, 1.f};
    const float steps[] = {0.f, 1.f, -1.f, 0.5f, -0.5f, 1.5f, 2.f};
    auto axis = [&]() {
        const float c = centres[rng() % 5];
        return c + steps[rng() % 7] * t;
    };
    Geometry g;
    for (int i = 0; i < vertices; ++i)
        g.v.push_back({rng() % 60 ? axis() : std::nanf(""), axis(), rng() % 3 ? 0.f : axis()});
    const int used = vertices - vertices / 8;
    for (int k = 0; k < faces; ++k) {
        const int32_t a = int32_t(rng() % uint32_t(used));
        const int32_t b = rng() % 10 == 0 ? a : int32_t(rng() % uint32_t(used));
        g.f.push_back({a, b, int32_t(rng() % uint32_t(used))});
    }
    g.merged = int32_t(rng() % uint32_t(vertices / 2));
    return g;
}

TEST(CleanupRedundant, MatchesTheLiteralScanOnRandomMeshes)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    std::mt19937 rng(2024);
    const float tolerances[] = {0.00009f, 0.0009f, 0.02f, 0.1f, 0.f};
    const std::vector<Float3> normalPalette = {{0, 0, 1}, {0, 0, 1.0009f}, {0, 0, 0.9995f}, {0.0011f, 0, 1}, {1, 0, 0}};
    for (int round = 0; round < 60; ++round) {
        const float tol = tolerances[round % 5];
        const bool care = round % 3 == 0;
        const Geometry g = RandomMesh(rng, tol == 0.f ? 0.01f : tol, 40 + int(rng() % 300), int(rng() % 400));
        std::vector<Float3> normals;
        for (size_t i = 0; i < g.v.size(); ++i)
            normals.push_back(normalPalette[rng() % normalPalette.size()]);
        const Geometry want = LiteralRemoveRedundant(g, normals, tol, care);
        Load(p, g, normals);
        ASSERT_TRUE(RemoveRedundantVertices(p.mesh, tol, care, *p.platform));
        const Geometry got = FromMesh(p.mesh);
        ASSERT_TRUE(SameBits(got.v, want.v) && SameFaces(got.f, want.f) && got.merged == want.merged)
            << (care ? "normal care, " : "") << Describe(g, tol);
    }
}

TEST(CleanupRedundant, ExamplesOfTheBoxAndTheNormals)
{
    auto t = MakeTestProgram();
    Program& p = **t;

    // The second of two close vertices survives, faces follow it, a face that
    // named both is dropped.
    Load(p, {{{0.5f, 0, 0}, {0.5004f, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 2, 3}, {0, 1, 2}, {1, 3, 2}}});
    ASSERT_TRUE(RemoveRedundantVertices(p.mesh, 0.0009f, false, *p.platform));
    Geometry g = FromMesh(p.mesh);
    ASSERT_EQ(g.v.size(), 3u);
    EXPECT_EQ(g.v[0].x, 0.5004f);
    EXPECT_TRUE(SameFaces(g.f, {{0, 1, 2}, {0, 2, 1}}));

    // The box is half-open: an earlier vertex at pos(i) + t matches, one at pos(i) - t does not.
    const float tol = 0.02f, x = 0.3f;
    Load(p, {{{x + tol, 0, 0}, {x - tol, 0, 0}, {x, 0, 0}}, {}});
    ASSERT_TRUE(RemoveRedundantVertices(p.mesh, tol, false, *p.platform));
    g = FromMesh(p.mesh);
    ASSERT_EQ(g.v.size(), 2u);
    EXPECT_EQ(g.v[0].x, x - tol);
    EXPECT_EQ(g.v[1].x, x);

    // With normal care a crease keeps its two coincident vertices.
    const Geometry crease{{{0, 0, 0}, {0, 0, 0}}, {}};
    Load(p, crease, {{0, 0, 1}, {0, 0.0011f, 1}});
    ASSERT_TRUE(RemoveRedundantVertices(p.mesh, 0.0009f, true, *p.platform));
    EXPECT_EQ(p.mesh.VertexCount, 2);
    Load(p, crease, {{0, 0, 1}, {0, 0.0011f, 1}});
    ASSERT_TRUE(RemoveRedundantVertices(p.mesh, 0.0009f, false, *p.platform));
    EXPECT_EQ(p.mesh.VertexCount, 1);

    // Nothing close: the same object, only faces with two equal indices go.
    const Geometry apart{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {2, 2, 3}, {1, 2, 3}}};
    Load(p, apart);
    ASSERT_TRUE(RemoveRedundantVertices(p.mesh, 0.1f, false, *p.platform));
    g = FromMesh(p.mesh);
    EXPECT_TRUE(SameBits(g.v, apart.v));
    EXPECT_TRUE(SameFaces(g.f, {{0, 1, 2}, {1, 2, 3}}));
}

// A chain of overlapping boxes ends in its last vertex even when the first
// and last are farther apart than the tolerance.
TEST(CleanupRedundant, ChainsEndInTheirLastVertex)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    std::vector<Float3> v;
    for (int i = 0; i < 50; ++i)
        v.push_back({float(i) * 0.0005f, 0, 0});
    std::vector<Face> f = {{0, 25, 49}, {0, 1, 2}};
    Load(p, {v, f});
    ASSERT_TRUE(RemoveRedundantVertices(p.mesh, 0.0009f, false, *p.platform));
    EXPECT_EQ(p.mesh.VertexCount, 1);
    EXPECT_EQ(p.mesh.Vertices[0].x, 49 * 0.0005f);
    EXPECT_EQ(p.mesh.FaceCount, 0);
}

TEST(CleanupOrphans, MatchesTheLiteralScanAndTheExamples)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    std::mt19937 rng(99);
    for (int round = 0; round < 30; ++round) {
        const Geometry g = RandomMesh(rng, 0.01f, 10 + int(rng() % 200), int(rng() % 150));
        const Geometry want = LiteralRemoveOrphans(g);
        Load(p, g);
        EXPECT_EQ(RemoveOrphanVertices(p.mesh, *p.platform), int32_t(want.v.size()));
        const Geometry got = FromMesh(p.mesh);
        ASSERT_TRUE(SameBits(got.v, want.v) && SameFaces(got.f, want.f) && got.merged == want.merged)
            << Describe(g, 0);
    }

    std::vector<Float3> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back({float(i), 0, 0});
    Load(p, {seven, {{1, 3, 4}, {4, 5, 1}}, 3});
    EXPECT_EQ(RemoveOrphanVertices(p.mesh, *p.platform), 4);
    Geometry g = FromMesh(p.mesh);
    EXPECT_TRUE(SameBits(g.v, {{1, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}));
    EXPECT_TRUE(SameFaces(g.f, {{0, 1, 2}, {2, 3, 0}}));
    EXPECT_EQ(g.merged, 2);     // of the merged 4, 5, 6 two are left, still last

    Load(p, {seven, {}});
    EXPECT_EQ(RemoveOrphanVertices(p.mesh, *p.platform), 0);
    EXPECT_EQ(p.mesh.VertexCount, 0);
}

TEST(Cleanup, MemoryFailureLeavesTheObjectAsItWas)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    const Geometry g{{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {5, 5, 5}}, {{0, 1, 2}, {1, 2, 0}}, 2};
    for (int which = 0; which < 2; ++which) {
        Load(p, g);
        t->script.errors.clear();
        t->script.failReservationNumber = t->script.reservationsMade;
        if (which == 0) {
            EXPECT_FALSE(RemoveRedundantVertices(p.mesh, 0.1f, false, *p.platform));
        } else {
            EXPECT_EQ(RemoveOrphanVertices(p.mesh, *p.platform), 4);
        }
        const Geometry after = FromMesh(p.mesh);
        EXPECT_TRUE(SameBits(after.v, g.v) && SameFaces(after.f, g.f) && after.merged == 2) << which;
        EXPECT_EQ(t->script.errors, std::vector<std::string>{"Memory fail."}) << which;
    }
}

// "Rm red ver" takes its tolerance from "set ap tol": at state 1 (0.0009)
// points 0.0005 apart merge, at state 0 (0.00009) they do not.
TEST(Cleanup, RemoveRedundantCommandReadsTheTolerance)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    const Geometry g{{{0, 0, 0}, {0.0005f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 2, 3}, {1, 2, 4}}};
    ASSERT_EQ(ButtonState(p.panel.buttons, Row::ApproxTolerance), 1);
    Load(p, g);
    RunCommand(p, int(Row::RemoveRedundant));
    EXPECT_EQ(p.mesh.VertexCount, 4);
    EXPECT_EQ(p.mesh.FaceCount, 2);
    EXPECT_EQ(p.mesh.EdgeCount, 5);     // the two faces now share an edge
    RowOf(p.panel.buttons, Row::ApproxTolerance).state = 0;
    Load(p, g);
    RunCommand(p, int(Row::RemoveRedundant));
    EXPECT_EQ(p.mesh.VertexCount, 5);
    EXPECT_EQ(p.mesh.EdgeCount, 6);
}

} // namespace

// Midpoint subdivision: midpoints in edge-list order, four children per face, memory failures.
#include "modelling/subdivide.h"

#include "scene/mesh.h"
#include "base/vec.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

const std::vector<Float3> kTetraVertices = {{-1, -1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, -1}};
const std::vector<Face> kTetraFaces = {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}};

bool SameFace(Face a, Face b) { return a.i0 == b.i0 && a.i1 == b.i1 && a.i2 == b.i2; }

// The faces as the literal rule builds them: a scan of the edge list per face edge.
std::vector<Face> ReferenceFaces(const Mesh& m)
{
    std::vector<Face> out;
    for (int32_t f = 0; f < m.FaceCount; ++f) {
        const Face q = m.Faces[f];
        const int32_t m01 = m.VertexCount + FindEdgeLinear(m.Edges, m.EdgeCount, q.i0, q.i1);
        const int32_t m12 = m.VertexCount + FindEdgeLinear(m.Edges, m.EdgeCount, q.i1, q.i2);
        const int32_t m02 = m.VertexCount + FindEdgeLinear(m.Edges, m.EdgeCount, q.i0, q.i2);
        out.push_back({q.i0, m01, m02});
        out.push_back({m01, m12, m02});
        out.push_back({m01, q.i1, m12});
        out.push_back({m02, m12, q.i2});
    }
    return out;
}

// A bumpy grid of triangles, with a face naming one vertex twice and a face
// count that does not split into four equal parts.
void MakeGrid(int n, std::vector<Float3>& v, std::vector<Face>& f)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> bump(-0.1f, 0.1f);
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            v.push_back({float(x), float(y), bump(random)});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            f.push_back({a, b, c});
            f.push_back({b, d, c});
        }
    f.push_back({0, 0, n + 2});
}

} // namespace

TEST(Subdivide, ATriangleGetsItsMidpointsInEdgeOrderAndFourChildren)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {{0, 1, 2}});
    ASSERT_EQ(p.mesh.EdgeCount, 3);     // (0, 1), (1, 2), (2, 0)
    Mesh refined;
    ASSERT_TRUE(Subdivide(p.mesh, refined, p.workers, *p.platform));
    ASSERT_EQ(refined.VertexCount, 6);
    ASSERT_EQ(refined.FaceCount, 4);
    EXPECT_EQ(refined.MergedVertexCount, 0);
    const Float3* v = p.mesh.Vertices;
    const int ends[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (int e = 0; e < 3; ++e) {
        const Float3 a = v[ends[e][0]], b = v[ends[e][1]];
        const Float3 want = Vec3Add(b, Vec3Scale(Vec3Sub(a, b), 0.5f));
        EXPECT_EQ(std::memcmp(&refined.Vertices[3 + e], &want, sizeof(Float3)), 0) << e;
    }
    const Face want[4] = {{0, 3, 5}, {3, 4, 5}, {3, 1, 4}, {5, 4, 2}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(SameFace(refined.Faces[i], want[i])) << i;
    ReleaseMesh(refined, *p.platform, MeshArrays::All);
}

TEST(Subdivide, TheCommandTurnsTheTetrahedronIntoSixteenFacesAndKeepsEachParentsFacing)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, kTetraVertices, kTetraFaces);
    ASSERT_EQ(p.mesh.EdgeCount, 6);
    p.mesh.MergedVertexCount = 1;
    const std::vector<Float3> parents(p.mesh.FaceNormals, p.mesh.FaceNormals + 4);
    RunCommand(p, int(Row::DoTriangulate));
    ASSERT_EQ(p.mesh.VertexCount, 10);
    ASSERT_EQ(p.mesh.FaceCount, 16);
    EXPECT_EQ(p.mesh.EdgeCount, 24);
    EXPECT_EQ(p.mesh.MergedVertexCount, 0);
    EXPECT_EQ(p.mesh.VertexCount - p.mesh.EdgeCount + p.mesh.FaceCount, 2);
    for (int f = 0; f < 16; ++f)
        EXPECT_GT(Vec3Dot(p.mesh.FaceNormals[f], parents[size_t(f / 4)]), 0.999f) << f;
    // The derived arrays were reserved for the new counts.
    EXPECT_GE(p.mesh.capacity[int(MeshArray::TexCoords)], MeshArrayBytes(MeshArray::TexCoords, 10, 16));
    EXPECT_GE(p.mesh.capacity[int(MeshArray::Edges)], MeshArrayBytes(MeshArray::Edges, 10, 16));
    RunCommand(p, int(Row::DoTriangulate));
    EXPECT_EQ(p.mesh.VertexCount, 34);
    EXPECT_EQ(p.mesh.FaceCount, 64);
    EXPECT_EQ(p.mesh.EdgeCount, 96);
}

TEST(SubdivideThreaded, TheWorkersBuildWhatTheEdgeListScanBuilds)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    std::vector<Float3> v;
    std::vector<Face> f;
    MakeGrid(23, v, f);
    SetTestMesh(p, v, f);
    ASSERT_NE(p.mesh.FaceCount % 4, 0);
    const std::vector<Face> want = ReferenceFaces(p.mesh);
    Mesh refined;
    ASSERT_TRUE(Subdivide(p.mesh, refined, p.workers, *p.platform));
    ASSERT_EQ(refined.FaceCount, int32_t(want.size()));
    ASSERT_EQ(refined.VertexCount, p.mesh.VertexCount + p.mesh.EdgeCount);
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_TRUE(SameFace(refined.Faces[i], want[i])) << "face " << i;
    ReleaseMesh(refined, *p.platform, MeshArrays::All);
}

TEST(Subdivide, AFaceEdgeMissingFromTheListLeavesTheObject)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, kTetraVertices, kTetraFaces);
    p.mesh.EdgeCount = 5;       // as if the list were stale
    const long blocks = t->script.blocksOutstanding;
    RunCommand(p, int(Row::DoTriangulate));
    EXPECT_EQ(p.mesh.FaceCount, 4);
    EXPECT_EQ(p.mesh.VertexCount, 4);
    EXPECT_EQ(t->script.blocksOutstanding, blocks);
}

namespace {

// The same counts, the same arrays at the same addresses and capacities,
// the same look.
bool SameRecord(Mesh& a, Mesh& b)
{
    if (a.FaceCount != b.FaceCount || a.VertexCount != b.VertexCount || a.EdgeCount != b.EdgeCount
        || a.MergedVertexCount != b.MergedVertexCount || !SameLook(a.look, b.look))
        return false;
    for (int i = 0; i < kMeshArrayCount; ++i)
        if (*MeshArraySlot(a, i) != *MeshArraySlot(b, i) || a.capacity[i] != b.capacity[i])
            return false;
    return true;
}

} // namespace

TEST(Subdivide, AnyFailedReservationLeavesTheObjectAsItWas)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, kTetraVertices, kTetraFaces);
    p.mesh.MergedVertexCount = 2;
    Mesh before = p.mesh;
    const long blocks = t->script.blocksOutstanding;
    // The edge lookup, the two geometry arrays and the seven derived arrays.
    for (int failing = 0; failing < 10; ++failing) {
        SCOPED_TRACE(failing);
        t->script.errors.clear();
        t->script.failReservationNumber = t->script.reservationsMade + failing;
        RunCommand(p, int(Row::DoTriangulate));
        t->script.failReservationNumber = -1;
        ASSERT_EQ(t->script.errors.size(), 1u);
        EXPECT_EQ(t->script.errors[0], "Memory fail.");
        EXPECT_TRUE(SameRecord(p.mesh, before));
        EXPECT_EQ(t->script.blocksOutstanding, blocks);
    }
    RunCommand(p, int(Row::DoTriangulate));
    EXPECT_EQ(p.mesh.FaceCount, 16);
}

// Each new corner gets its parent face's values interpolated at its place:
// two faces that meet at a seam (the shared edge has other texture
// coordinates in each) keep the seam; materials go to all four children.
TEST(Subdivide, TheLookFollowsEveryCornerAndKeepsSeams)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    const std::vector<Float3> v = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
    const std::vector<Face> f = {{0, 1, 2}, {1, 3, 2}};
    SetTestMesh(p, v, f);
    MeshLook look;
    look.cornerUvs = {{0, 0}, {1, 0}, {0, 1}, {4, 4}, {5, 4}, {4, 5}};
    look.cornerColours = {{0, 0, 0, 255}, {200, 0, 0, 255}, {0, 200, 0, 255},
                          {0, 0, 200, 255}, {0, 0, 0, 255}, {200, 200, 200, 255}};
    look.materials = {LookMaterial{}, LookMaterial{}};
    look.faceMaterials = {1, 0};
    p.mesh.look = look;
    RunCommand(p, int(Row::DoTriangulate));
    ASSERT_EQ(p.mesh.FaceCount, 8);
    const MeshLook& got = p.mesh.look;
    ASSERT_EQ(LookMismatch(got, p.mesh.VertexCount, p.mesh.FaceCount), nullptr);
    // The refined positions are fitted anew; barycentric weights survive that.
    const Float3* rv = p.mesh.Vertices;
    for (int child = 0; child < 8; ++child) {
        const int parent = child / 4;
        EXPECT_EQ(got.faceMaterials[size_t(child)], look.faceMaterials[size_t(parent)]) << child;
        const Face pf = f[size_t(parent)];
        // The parent's corners are the first four vertices, fitted alike.
        const Float3 a = rv[pf.i0], b = rv[pf.i1], c = rv[pf.i2];
        const Face cf = p.mesh.Faces[child];
        const int32_t corners[3] = {cf.i0, cf.i1, cf.i2};
        for (int k = 0; k < 3; ++k) {
            const Float3 q = rv[corners[k]];
            const float det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            const float wb = ((q.x - a.x) * (c.y - a.y) - (c.x - a.x) * (q.y - a.y)) / det;
            const float wc = ((b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y)) / det;
            const float wa = 1 - wb - wc;
            const CornerUv* pu = &look.cornerUvs[size_t(3 * parent)];
            const Rgba8* pc = &look.cornerColours[size_t(3 * parent)];
            const CornerUv u = got.cornerUvs[size_t(3 * child + k)];
            EXPECT_NEAR(u.u, wa * pu[0].u + wb * pu[1].u + wc * pu[2].u, 1e-5f) << child << " " << k;
            EXPECT_NEAR(u.v, wa * pu[0].v + wb * pu[1].v + wc * pu[2].v, 1e-5f) << child << " " << k;
            const Rgba8 col = got.cornerColours[size_t(3 * child + k)];
            EXPECT_NEAR(col.r, wa * pc[0].r + wb * pc[1].r + wc * pc[2].r, 0.5f) << child << " " << k;
            EXPECT_NEAR(col.b, wa * pc[0].b + wb * pc[1].b + wc * pc[2].b, 0.5f) << child << " " << k;
        }
    }
}

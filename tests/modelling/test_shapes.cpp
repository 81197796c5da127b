// The built-in heart and tetrahedron.
#include "modelling/shapes.h"
#include "scene/mesh.h"
#include "shell/commands.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Both shapes fit arrays reserved for the smallest object (whole pages), as
// when they replace a 4-vertex tetrahedron in place.
TEST(Shapes, WriteIntoTheSmallestArrays)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    Mesh m;
    m.VertexCount = 4;
    m.FaceCount = 4;
    ASSERT_TRUE(ReserveMesh(m, *p.platform, MeshArrays::All));
    MakeHeart(m);
    EXPECT_EQ(m.VertexCount, 76);
    EXPECT_EQ(m.FaceCount, 108);
    Float3 lo = m.Vertices[0], hi = m.Vertices[0];
    int32_t maxIndex = 0;
    for (int i = 0; i < m.VertexCount; ++i) {
        lo = {std::min(lo.x, m.Vertices[i].x), std::min(lo.y, m.Vertices[i].y), std::min(lo.z, m.Vertices[i].z)};
        hi = {std::max(hi.x, m.Vertices[i].x), std::max(hi.y, m.Vertices[i].y), std::max(hi.z, m.Vertices[i].z)};
    }
    for (int f = 0; f < m.FaceCount; ++f)
        maxIndex = std::max({maxIndex, m.Faces[f].i0, m.Faces[f].i1, m.Faces[f].i2});
    EXPECT_EQ(maxIndex, 75);
    EXPECT_EQ(lo.x, 50.f);
    EXPECT_EQ(hi.x, 380.f);
    EXPECT_EQ(lo.y, 100.f);
    EXPECT_EQ(hi.y, 350.f);
    EXPECT_EQ(lo.z, -125.f);
    EXPECT_EQ(hi.z, 150.f);
    EXPECT_EQ(m.Faces[107].i0, 69);
    EXPECT_EQ(m.Faces[107].i2, 75);
    EXPECT_EQ(m.Vertices[75].z, -125.f);

    MakeTetrahedron(m);
    EXPECT_EQ(m.VertexCount, 4);
    EXPECT_EQ(m.FaceCount, 4);
    EXPECT_EQ(m.Vertices[3].z, -1.f);
    EXPECT_EQ(m.Faces[2].i1, 1);
    ReleaseMesh(m, *p.platform, MeshArrays::All);
}

TEST(Shapes, TetrahedronIsClosedWithSixEdgesAndOutwardNormals)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    AdvanceButton(p.panel, RowOf(p.panel.buttons, Row::CurrentObject));
    AdvanceButton(p.panel, RowOf(p.panel.buttons, Row::CurrentObject));
    CreateCurrentObject(p);
    ASSERT_EQ(p.mesh.VertexCount, 4);
    EXPECT_EQ(p.mesh.EdgeCount, 6);
    // Every face normal points away from the centroid of the fitted shape.
    Float3 c{0, 0, 0};
    for (int i = 0; i < 4; ++i)
        c = {c.x + p.mesh.Vertices[i].x / 4, c.y + p.mesh.Vertices[i].y / 4, c.z + p.mesh.Vertices[i].z / 4};
    for (int f = 0; f < 4; ++f) {
        const Float3 a = p.mesh.Vertices[p.mesh.Faces[f].i0], n = p.mesh.FaceNormals[f];
        EXPECT_GT((a.x - c.x) * n.x + (a.y - c.y) * n.y + (a.z - c.z) * n.z, 0.f) << f;
    }
}

TEST(Shapes, MemoryFailureKeepsTheCurrentObject)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    AdvanceButton(p.panel, RowOf(p.panel.buttons, Row::CurrentObject));
    t->script.failReservationNumber = t->script.reservationsMade;
    CreateCurrentObject(p);
    EXPECT_EQ(p.mesh.VertexCount, 3);
    EXPECT_EQ(p.mesh.FaceCount, 1);
    ASSERT_EQ(t->script.errors.size(), 1u);
    EXPECT_EQ(t->script.errors[0], "Memory fail.");
}

} // namespace

// Mesh reservation: capacities, alignment, zero fill, and failure handling.
#include "platform/pages.h"
#include "platform/platform_scripted.h"
#include "scene/mesh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace {

struct MeshStoreFixture : ::testing::Test {
    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
    Mesh mesh;
    void TearDown() override
    {
        ReleaseMesh(mesh, platform, MeshArrays::All);
        EXPECT_EQ(script.blocksOutstanding, 0);
    }
};

void* ArrayAt(Mesh& m, int i)
{
    void* arrays[] = {m.Vertices,      m.Faces,          m.Edges,           m.FaceNormals,
                      m.ViewFaceNormals, m.VertexNormals, m.ViewVertexNormals, m.ViewPositions,
                      m.TexCoords,     m.ViewCorners};
    return arrays[i];
}

} // namespace

TEST_F(MeshStoreFixture, SmallCountsStillGiveWholeZeroedPages)
{
    mesh.VertexCount = 4;
    mesh.FaceCount = 4;
    ASSERT_TRUE(ReserveMesh(mesh, platform, MeshArrays::All));
    for (int i = 0; i < kMeshArrayCount; ++i) {
        auto* bytes = static_cast<const uint8_t*>(ArrayAt(mesh, i));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 4096, 0u);
        EXPECT_GE(mesh.capacity[i], MeshArrayBytes(MeshArray(i), 4, 4));
        for (int b = 0; b < 4096; ++b)      // the whole first page is usable and zero
            ASSERT_EQ(bytes[b], 0) << "array " << i;
    }
    // The heart (76 vertices, 108 faces) fits into these arrays as they stand.
    EXPECT_GE(4096u, 76u * 12 + 20);
    EXPECT_GE(4096u, 108u * 12);
}

TEST_F(MeshStoreFixture, CapacitiesFollowTheCounts)
{
    mesh.VertexCount = 100000;
    mesh.FaceCount = 200000;
    ASSERT_TRUE(ReserveMesh(mesh, platform, MeshArrays::All));
    const size_t expected[] = {100000 * 12 + 20, 200000 * 12 + 65536, 200000 * 24 + 65536,
                               200000 * 12 + 65536, 200000 * 12 + 65536, 100000 * 12 + 65536,
                               100000 * 12 + 65536, 100000 * 12 + 20, 100000 * 4 + 20, 100000 * 16 + 20};
    for (int i = 0; i < kMeshArrayCount; ++i)
        EXPECT_EQ(mesh.capacity[i], expected[i]) << i;
}

TEST_F(MeshStoreFixture, KeepGeometryReplacesOnlyTheDerivedArrays)
{
    mesh.VertexCount = 3;
    mesh.FaceCount = 1;
    ASSERT_TRUE(ReserveMesh(mesh, platform, MeshArrays::All));
    mesh.Vertices[2] = {1.f, 2.f, 3.f};
    Float3* vertices = mesh.Vertices;
    Face* faces = mesh.Faces;
    mesh.VertexCount = 30000;
    mesh.FaceCount = 50000;
    ASSERT_TRUE(ReserveMesh(mesh, platform, MeshArrays::DerivedOnly));
    EXPECT_EQ(mesh.Vertices, vertices);
    EXPECT_EQ(mesh.Faces, faces);
    EXPECT_EQ(mesh.Vertices[2].z, 3.f);
    EXPECT_EQ(mesh.capacity[int(MeshArray::Edges)], 50000u * 24 + 65536);
    EXPECT_EQ(mesh.capacity[int(MeshArray::TexCoords)], 30000u * 4 + 20);
    EXPECT_EQ(mesh.capacity[int(MeshArray::ViewCorners)], 30000u * 16 + 20);
}

TEST_F(MeshStoreFixture, FailureShowsMemoryFailOncePerArrayAndKeepsTheOldArrays)
{
    mesh.VertexCount = 3;
    mesh.FaceCount = 1;
    ASSERT_TRUE(ReserveMesh(mesh, platform, MeshArrays::All));
    mesh.Vertices[0] = {7.f, 8.f, 9.f};
    const Mesh before = mesh;
    const long outstanding = script.blocksOutstanding;

    struct Case {
        long failAt;
        bool allFromThere;
        size_t messages;
    };
    const Case cases[] = {{0, false, 1}, {4, false, 1}, {8, false, 1}, {9, false, 1}, {2, true, 8}};
    for (const Case& c : cases) {
        script.errors.clear();
        script.failReservationNumber = script.reservationsMade + c.failAt;
        script.failAllFromThere = c.allFromThere;
        mesh.VertexCount = 1000;
        mesh.FaceCount = 1000;
        EXPECT_FALSE(ReserveMesh(mesh, platform, MeshArrays::All));
        EXPECT_EQ(script.errors.size(), c.messages);
        for (const std::string& e : script.errors)
            EXPECT_EQ(e, "Memory fail.");
        EXPECT_EQ(script.errorOwners.front(), MessageOwner::None);
        EXPECT_EQ(script.blocksOutstanding, outstanding) << "no reservation of the failed call is kept";
        EXPECT_EQ(mesh.Vertices, before.Vertices);
        EXPECT_EQ(mesh.TexCoords, before.TexCoords);
        EXPECT_EQ(mesh.ViewCorners, before.ViewCorners);
        EXPECT_EQ(mesh.Vertices[0].x, 7.f);
    }
    script.failReservationNumber = -1;
    mesh.VertexCount = before.VertexCount;
    mesh.FaceCount = before.FaceCount;
}

TEST_F(MeshStoreFixture, ReleaseIsHarmlessTwice)
{
    ReleaseMesh(mesh, platform, MeshArrays::All);
    mesh.VertexCount = mesh.FaceCount = 1;
    ASSERT_TRUE(ReserveMesh(mesh, platform, MeshArrays::All));
    ReleaseMesh(mesh, platform, MeshArrays::DerivedOnly);
    EXPECT_EQ(mesh.Edges, nullptr);
    EXPECT_NE(mesh.Vertices, nullptr);
    ReleaseMesh(mesh, platform, MeshArrays::DerivedOnly);
    ReleaseMesh(mesh, platform, MeshArrays::All);
    ReleaseMesh(mesh, platform, MeshArrays::All);
    EXPECT_EQ(mesh.Vertices, nullptr);
}

TEST(PageReservation, SizesNearTheTopOfTheAddressRangeGiveNothing)
{
    // Rounding these up to whole pages wraps past zero; the request must fail
    // instead of returning a block of a page or less.
    for (size_t bytes : {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX - (kPageSize - 2), SIZE_MAX - kPageSize - 16}) {
        void* block = ReserveZeroedPages(bytes);
        EXPECT_EQ(block, nullptr) << bytes;
        ReleaseZeroedPages(block);
    }
}

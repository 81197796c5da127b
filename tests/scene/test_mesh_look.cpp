// The object's look: its checks, and the routines that compact or restore
// the object carrying it along.
#include "scene/cleanup.h"
#include "scene/mesh.h"
#include "shell/history.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

std::shared_ptr<const LookTexture> Checker2x2()
{
    auto t = std::make_shared<LookTexture>();
    t->width = 2;
    t->height = 2;
    t->texels = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    return t;
}

// Two faces, each corner its own uv and colour, one textured material.
MeshLook TwoFaceLook()
{
    MeshLook look;
    for (int c = 0; c < 6; ++c) {
        look.cornerUvs.push_back({float(c) / 8, 1 - float(c) / 8});
        look.cornerColours.push_back({uint8_t(40 * c), uint8_t(200 - 30 * c), 7, 255});
    }
    LookMaterial m;
    m.texture = 0;
    look.materials = {m, LookMaterial{}};
    look.faceMaterials = {0, 1};
    look.textures = {Checker2x2()};
    return look;
}

TEST(MeshLook, MismatchesAreNamed)
{
    const MeshLook good = TwoFaceLook();
    EXPECT_EQ(LookMismatch(good, 4, 2), nullptr);
    EXPECT_EQ(LookMismatch(MeshLook{}, 4, 2), nullptr);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(MeshLook&)> spoil;
    } cases[] = {
        {"one uv short", [](MeshLook& l) { l.cornerUvs.pop_back(); }},
        {"one colour more", [](MeshLook& l) { l.cornerColours.push_back({}); }},
        {"uv NaN", [nan](MeshLook& l) { l.cornerUvs[4].v = nan; }},
        {"uv infinite", [](MeshLook& l) { l.cornerUvs[0].u = INFINITY; }},
        {"material index past the list", [](MeshLook& l) { l.faceMaterials[1] = 2; }},
        {"face materials short", [](MeshLook& l) { l.faceMaterials.pop_back(); }},
        {"face materials without materials", [](MeshLook& l) { l.materials.clear(); }},
        {"texture index past the list", [](MeshLook& l) { l.materials[1].texture = 1; }},
        {"negative texture index", [](MeshLook& l) { l.materials[1].texture = -2; }},
        {"factor above one", [](MeshLook& l) { l.materials[0].baseColour[3] = 1.5f; }},
        {"factor NaN", [nan](MeshLook& l) { l.materials[0].baseColour[0] = nan; }},
        {"cutoff NaN", [nan](MeshLook& l) { l.materials[0].alphaCutoff = nan; }},
        {"unknown alpha mode", [](MeshLook& l) { l.materials[0].alphaMode = AlphaMode(9); }},
        {"unknown wrap", [](MeshLook& l) { l.materials[0].wrapV = TextureWrap(3); }},
        {"missing texture", [](MeshLook& l) { l.textures[0] = nullptr; }},
        {"texels short",
         [](MeshLook& l) {
             auto t = std::make_shared<LookTexture>(*l.textures[0]);
             t->texels.pop_back();
             l.textures[0] = t;
         }},
        {"side over the bound",
         [](MeshLook& l) {
             auto t = std::make_shared<LookTexture>();
             t->width = kMaxLookTextureSide + 1;
             t->height = 1;
             t->texels.resize(size_t(t->width));
             l.textures[0] = t;
         }},
        {"point colours on a mesh with faces", [](MeshLook& l) { l.pointColours.assign(4, Rgba8{}); }},
        {"unknown up axis", [](MeshLook& l) { l.up = UpAxis(7); }},
    };
    for (const Case& c : cases) {
        MeshLook spoilt = good;
        c.spoil(spoilt);
        EXPECT_NE(LookMismatch(spoilt, 4, 2), nullptr) << c.what;
    }

    // Textures together over the bound, each within it.
    MeshLook big;
    for (int i = 0; i < 5; ++i) {
        auto t = std::make_shared<LookTexture>();
        t->width = t->height = kMaxLookTextureSide;
        t->texels.resize(size_t(t->width) * size_t(t->height));
        big.textures.push_back(t);
    }
    EXPECT_NE(LookMismatch(big, 0, 0), nullptr);

    // A point object's colours are per vertex.
    MeshLook points;
    points.pointColours.assign(3, Rgba8{1, 2, 3, 4});
    EXPECT_EQ(LookMismatch(points, 3, 0), nullptr);
    EXPECT_NE(LookMismatch(points, 4, 0), nullptr);
}

// "Rm red ver" drops the faces that collapse: the faces after one keep their
// own corners, not the dropped face's.
TEST(MeshLook, CompactionKeepsEachFaceItsOwnCorners)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    // Face 1 collapses (vertices 3 and 4 coincide), faces 0 and 2 survive.
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 2}, {2, 2, 2}, {3, 0, 0}, {3, 1, 0}},
                {{0, 1, 2}, {3, 4, 1}, {5, 6, 2}}, false);
    MeshLook look;
    for (int c = 0; c < 9; ++c) {
        look.cornerUvs.push_back({float(c), float(-c)});
        look.cornerColours.push_back({uint8_t(c), uint8_t(2 * c), uint8_t(3 * c), 255});
    }
    look.materials = {LookMaterial{}, LookMaterial{}, LookMaterial{}};
    look.materials[2].baseColour[0] = 0.25f;
    look.faceMaterials = {0, 1, 2};
    p.mesh.look = look;
    ASSERT_TRUE(RemoveRedundantVertices(p.mesh, 1e-4f, false, *p.platform));
    ASSERT_EQ(p.mesh.FaceCount, 2);
    ASSERT_EQ(LookMismatch(p.mesh.look, p.mesh.VertexCount, p.mesh.FaceCount), nullptr);
    const int kept[2] = {0, 2};
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(p.mesh.look.faceMaterials[size_t(f)], kept[f]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(p.mesh.look.cornerUvs[size_t(3 * f + c)].u, float(3 * kept[f] + c));
            EXPECT_EQ(p.mesh.look.cornerColours[size_t(3 * f + c)], look.cornerColours[size_t(3 * kept[f] + c)]);
        }
    }
}

// A point object's colours follow its points through both clean-ups.
TEST(MeshLook, PointColoursFollowTheirPoints)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, false);
    ASSERT_TRUE(IsPointObject(p.mesh));
    p.mesh.look.pointColours = {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255}};
    ASSERT_TRUE(RemoveRedundantVertices(p.mesh, 1e-4f, false, *p.platform));
    // Vertex 1 merges into its later twin 2.
    ASSERT_EQ(p.mesh.VertexCount, 3);
    EXPECT_EQ(p.mesh.look.pointColours, (std::vector<Rgba8>{{10, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255}}));
    EXPECT_EQ(LookMismatch(p.mesh.look, p.mesh.VertexCount, p.mesh.FaceCount), nullptr);
}

// A change of the look alone is an undo step, and undo brings the textures
// back (shared, not copied).
TEST(MeshLook, UndoRestoresTheLook)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
    p.mesh.look = TwoFaceLook();
    const MeshLook before = p.mesh.look;
    ASSERT_TRUE(BeginObjectChange(p));
    ClearLook(p.mesh.look);
    EndObjectChange(p);
    ASSERT_TRUE(UndoObjectChange(p));
    EXPECT_TRUE(SameLook(p.mesh.look, before));
    EXPECT_EQ(p.mesh.look.textures[0].get(), before.textures[0].get());
    ASSERT_TRUE(RedoObjectChange(p));
    EXPECT_FALSE(HasLook(p.mesh.look));
}

} // namespace

namespace {

// Key M: each part keeps its own look; what one part lacks the other gets as
// white, materials and textures renumbered after the first part's.
TEST(MeshLook, MergingKeepsEachPartsLook)
{
    MeshLook first;     // one face, texture coordinates, a textured material
    first.cornerUvs = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    LookMaterial textured;
    textured.texture = 0;
    first.materials = {textured};
    first.faceMaterials = {0};
    first.textures = {Checker2x2()};
    first.up = UpAxis::PosY;
    MeshLook second = TwoFaceLook();   // two faces, colours, two materials, one texture
    second.cornerUvs.clear();
    second.up = UpAxis::PosZ;
    const MeshLook merged = MergeLooks(first, 3, 1, second, 4, 2);
    ASSERT_EQ(LookMismatch(merged, 7, 3), nullptr);
    EXPECT_EQ(merged.up, UpAxis::PosY);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(merged.cornerUvs[size_t(c)].u, first.cornerUvs[size_t(c)].u);
    for (int c = 3; c < 9; ++c) {
        EXPECT_EQ(merged.cornerUvs[size_t(c)].u, 0.0f);
        EXPECT_EQ(merged.cornerColours[size_t(c)], second.cornerColours[size_t(c - 3)]);
    }
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(merged.cornerColours[size_t(c)], (Rgba8{255, 255, 255, 255}));
    ASSERT_EQ(merged.materials.size(), 3u);
    ASSERT_EQ(merged.textures.size(), 2u);
    EXPECT_EQ(merged.faceMaterials, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(merged.materials[0].texture, 0);
    EXPECT_EQ(merged.materials[1].texture, 1);      // second's texture 0, after first's
    EXPECT_EQ(merged.materials[2].texture, kNoLookTexture);
    EXPECT_EQ(merged.textures[1].get(), second.textures[0].get());

    // A part without any look gets a white material for its faces.
    const MeshLook withPlain = MergeLooks(MeshLook{}, 5, 2, second, 4, 2);
    ASSERT_EQ(LookMismatch(withPlain, 9, 4), nullptr);
    EXPECT_EQ(withPlain.faceMaterials, (std::vector<uint16_t>{0, 0, 1, 2}));
    EXPECT_EQ(withPlain.materials[0], LookMaterial{});

    // Two point objects keep their colours; points joined to faces do not.
    MeshLook points;
    points.pointColours = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const MeshLook twoClouds = MergeLooks(points, 2, 0, MeshLook{}, 1, 0);
    EXPECT_EQ(twoClouds.pointColours,
              (std::vector<Rgba8>{{1, 2, 3, 4}, {5, 6, 7, 8}, {255, 255, 255, 255}}));
    const MeshLook cloudAndMesh = MergeLooks(points, 2, 0, second, 4, 2);
    EXPECT_TRUE(cloudAndMesh.pointColours.empty());
    EXPECT_EQ(LookMismatch(cloudAndMesh, 6, 2), nullptr);
}

} // namespace

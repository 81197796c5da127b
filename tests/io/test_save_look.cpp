// "Save as" keeps the look where the format can: what is saved reads back
// through the import child with the same colours, texture coordinates,
// materials and textures, per corner; an object without a look is written
// as before.
#include "io/export_formats.h"
#include "io/export_look.h"
#include "io/file_image.h"
#include "io/import_child.h"
#include "platform/files.h"
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// A quad of two faces with a seam: vertex 1 and 2 have other coordinates in
// each face; colours per corner, two materials, a 2x2 checker on one.
struct LookFixture {
    std::vector<Float3> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}};
    std::vector<Face> faces = {{0, 1, 2}, {1, 3, 2}};
    MeshLook look;

    LookFixture()
    {
        look.cornerUvs = {{0, 1}, {1, 1}, {0, 0}, {0.5f, 0.75f}, {0.25f, 0.25f}, {0.125f, 0.5f}};
        look.cornerColours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                              {10, 20, 30, 255}, {200, 100, 50, 255}, {1, 2, 3, 255}};
        auto checker = std::make_shared<LookTexture>();
        checker->width = checker->height = 2;
        checker->texels = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
        look.textures = {checker};
        LookMaterial plain;
        plain.baseColour[0] = 0.25f;
        LookMaterial textured;
        textured.texture = 0;
        textured.alphaMode = AlphaMode::Mask;
        textured.alphaCutoff = 0.5f;
        textured.wrapU = textured.wrapV = TextureWrap::ClampToEdge;
        look.materials = {plain, textured};
        look.faceMaterials = {1, 0};
    }
    SaveGeometry Geometry() const
    {
        return SaveGeometry{vertices.data(), int32_t(vertices.size()), faces.data(), int32_t(faces.size()), FitUndo{}, &look};
    }
};

ImportedMesh Reload(const std::string& path)
{
    std::vector<uint8_t> image;
    EXPECT_TRUE(ReadWholeFile(path.c_str(), image));
    ImportRequest request;
    request.image = image;
    EXPECT_EQ(KindOfImage(image, path, request.format), FileKind::Foreign);
    request.path = path.c_str();
    request.limits = DefaultImportLimits(image.size());
    ImportedMesh mesh;
    EXPECT_EQ(ImportIsolated(request, mesh).result, ImportResult::Done);
    return mesh;
}

// The reloaded faces name the same positions in the same order; compare each
// face's corners by position.
int SourceCorner(const LookFixture& f, const ImportedMesh& m, size_t face, int k)
{
    const Face& got = m.faces[face];
    const int32_t index[3] = {got.i0, got.i1, got.i2};
    const Float3 p = m.vertices[size_t(index[k])];
    const Face& want = f.faces[face];
    const int32_t wanted[3] = {want.i0, want.i1, want.i2};
    for (int j = 0; j < 3; ++j) {
        const Float3 q = f.vertices[size_t(wanted[j])];
        if (p.x == q.x && p.y == q.y && p.z == q.z)
            return j;
    }
    return -1;
}

TEST(SaveLook, EveryFormatThatHoldsALookGivesItBack)
{
    struct Case {
        const char* name;
        bool uvs, colours, materials, textures;
    } cases[] = {
        {"look.glb", true, true, true, true},
        {"look.gltf", true, true, true, true},       // its PNG beside it, by the reference rule
        {"look.obj", true, true, true, true},        // its .mtl and PNG beside it, likewise
        {"look.ply", true, true, false, false},
    };
    const LookFixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir(std::string("save-look-") + c.name);
        auto t = MakeTestProgram();
        const std::string path = (dir.path / c.name).string();
        ASSERT_TRUE(SaveObjectAs(path.c_str(), f.Geometry(), *(*t)->platform, MessageOwner::None));
        const ImportedMesh m = Reload(path);
        ASSERT_EQ(m.faces.size(), 2u);
        ASSERT_EQ(m.vertices.size(), 4u);      // the written copies weld back
        const MeshLook& got = m.look;
        ASSERT_EQ(!got.cornerUvs.empty(), c.uvs);
        ASSERT_EQ(!got.cornerColours.empty(), c.colours);
        ASSERT_EQ(!got.materials.empty(), c.materials) << m.lookNotes.firstRefusal;
        for (size_t face = 0; face < 2; ++face)
            for (int k = 0; k < 3; ++k) {
                const int j = SourceCorner(f, m, face, k);
                ASSERT_GE(j, 0);
                const size_t want = 3 * face + size_t(j), have = 3 * face + size_t(k);
                EXPECT_EQ(got.cornerUvs[have].u, f.look.cornerUvs[want].u) << face << " " << k;
                EXPECT_EQ(got.cornerUvs[have].v, f.look.cornerUvs[want].v) << face << " " << k;
                EXPECT_EQ(got.cornerColours[have], f.look.cornerColours[want]) << face << " " << k;
            }
        if (c.materials) {
            const LookMaterial& plain = got.materials[got.faceMaterials[1]];
            const LookMaterial& textured = got.materials[got.faceMaterials[0]];
            EXPECT_EQ(plain.baseColour[0], 0.25f);
            EXPECT_EQ(plain.texture, kNoLookTexture);
            EXPECT_EQ(textured.wrapU, TextureWrap::ClampToEdge);
            ASSERT_EQ(textured.texture >= 0, c.textures) << m.lookNotes.firstRefusal;
            if (c.textures)
                EXPECT_EQ(got.textures[size_t(textured.texture)]->texels, f.look.textures[0]->texels);
        }
    }
}

// Points keep their colours in the formats that hold points.
TEST(SaveLook, PointColoursComeBack)
{
    const std::vector<Float3> points = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    MeshLook look;
    look.pointColours = {{255, 0, 0, 255}, {0, 128, 0, 255}, {7, 8, 9, 255}};
    for (const char* name : {"points.ply", "points.glb", "points.obj"}) {
        SCOPED_TRACE(name);
        TempFolder dir(std::string("save-points-") + name);
        auto t = MakeTestProgram();
        const std::string path = (dir.path / name).string();
        ASSERT_TRUE(SaveObjectAs(path.c_str(), SaveGeometry{points.data(), 3, nullptr, 0, FitUndo{}, &look}, *(*t)->platform,
                                 MessageOwner::None));
        const ImportedMesh m = Reload(path);
        ASSERT_EQ(m.vertices.size(), 3u);
        EXPECT_EQ(m.faces.size(), 0u);
        ASSERT_EQ(m.look.pointColours.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j)
                if (m.vertices[i].x == points[j].x && m.vertices[i].y == points[j].y)
                    EXPECT_EQ(m.look.pointColours[i], look.pointColours[j]) << i;
    }
}

TEST(SaveLook, LinearColoursReadBackAsTheSameBytes)
{
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(LinearToSrgb8(Srgb8ToLinear(uint8_t(c))), c);
}

} // namespace

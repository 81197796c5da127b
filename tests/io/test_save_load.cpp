// What "Save as" writes, loaded back through the program's own doors (the
// import child for the foreign formats): the same counts, and for the
// binary formats the same coordinates bit for bit.
#include "io/export_formats.h"
#include "io/object_loading.h"
#include "base/button_table.h"
#include "platform/files.h"
#include "platform/platform_scripted.h"
#include "platform/workers.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "test_io_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool SameBits(const Float3& a, const Float3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A renderer copies only the bytes MeshArrayWrittenBytes names into arrays
// reserved zero: reading (every format) and rebuilding (on one thread and
// split over a pool) must leave every byte beyond them zero, slack and the
// view arrays included, or the copy would differ from the object.
TEST(SaveAndLoad, ALoadedObjectWritesNothingBeyondItsCounts)
{
    std::vector<std::string> paths;
    TempFolder folder("written-bytes");
    for (const char* name : {"a.stl", "a.ply", "a.obj", "a.off", "a.gltf", "a.3ds", "a.asc"}) {
        ScriptedPlatform script;
        Platform platform = MakeScriptedPlatform(script);
        const std::vector<Float3> positions = OctahedronPoints();
        const std::vector<Face> faces = OctahedronFaces();
        const std::string path = (folder.path / name).string();
        const SaveGeometry g{positions.data(), int32_t(positions.size()), faces.data(), int32_t(faces.size())};
        ASSERT_TRUE(SaveObjectAs(path.c_str(), g, platform, MessageOwner::MainWindow));
        paths.push_back(path);
    }
    std::filesystem::path corpus = QUARVEL_CORPUS_DIR;
    if (const char* env = std::getenv("QUARVEL_CORPUS_DIR"); env && *env)
        corpus = env;
    for (const char* name : {"3ds/3dm-flacon.3ds", "3ds/milfalcon.3ds", "3ds/cube_with_diffuse_texture.3DS",
                             "3ds/UVTransform_ScaleUV1-2_OffsetUV0-0.9_Rotate-72_mirrorU.3ds", "asc/torus.asc",
                             "asc/venus.asc"})
        if (std::filesystem::exists(corpus / name))
            paths.push_back((corpus / name).string());
    Workers none, pool;
    StartWorkers(pool, 3);
    for (const std::string& path : paths)
        for (bool wide : {false, true}) {
            SCOPED_TRACE(path + (wide ? ", wide" : ", one thread"));
            ScriptedPlatform script;
            Platform platform = MakeScriptedPlatform(script);
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ReadWholeFile(path.c_str(), bytes));
            Mesh m;
            ASSERT_EQ(BuildObjectFromImage(ObjectImageOf(bytes, path.c_str()), m, platform), ObjectBuild::Done);
            ButtonTable buttons;
            InitButtonTable(buttons);
            Rederive how;
            how.wide = wide;
            ASSERT_TRUE(RebuildMeshAs(m, buttons, wide ? pool : none, how, platform));
            EXPECT_GT(m.EdgeCount, 0);
            for (int a = 0; a < kMeshArrayCount; ++a) {
                const size_t from = MeshArrayWrittenBytes(m, MeshArray(a));
                ASSERT_LE(from, m.capacity[a]) << "array " << a;
                const auto* b = static_cast<const uint8_t*>(*MeshArraySlot(m, a));
                size_t k = from;
                while (k < m.capacity[a] && b[k] == 0)
                    ++k;
                EXPECT_EQ(k, m.capacity[a]) << "array " << a << " written beyond its " << from << " bytes";
            }
            ReleaseMesh(m, platform, MeshArrays::All);
        }
    StopWorkers(pool);
}

TEST(SaveAndLoad, EveryFormatLoadsBackThroughTheDoors)
{
    // Distinct positions of awkward magnitudes (so the weld keeps them all),
    // a -0 among them.
    std::vector<Float3> positions = OctahedronPoints();
    for (Float3& p : positions)
        p = Float3{p.x * 0.70710677f + 1e-7f, p.y * -0.33333334f - 0.f, p.z * 123.456789f};
    const std::vector<Face> faces = OctahedronFaces();
    struct Case {
        const char* name;
        FileKind kind;
        bool exact;     // binary coordinates (and OBJ/OFF, written to round trip)
    } cases[] = {
        {"a.stl", FileKind::Foreign, true}, {"a.ply", FileKind::Foreign, true},  {"a.obj", FileKind::Foreign, true},
        {"a.off", FileKind::Foreign, true}, {"a.gltf", FileKind::Foreign, true}, {"a.glb", FileKind::Foreign, true},
        {"a.3ds", FileKind::ThreeDS, true}, {"a.asc", FileKind::Asc, false},
    };
    TempFolder folder("save-and-load");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform script;
        Platform platform = MakeScriptedPlatform(script);
        const std::string path = (folder.path / c.name).string();
        const SaveGeometry g{positions.data(), int32_t(positions.size()), faces.data(), int32_t(faces.size())};
        ASSERT_TRUE(SaveObjectAs(path.c_str(), g, platform, MessageOwner::MainWindow));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(path.c_str(), bytes));
        const ObjectImage image = ObjectImageOf(bytes, path.c_str());
        EXPECT_EQ(image.kind, c.kind);
        Mesh staging;
        ASSERT_EQ(BuildObjectFromImage(image, staging, platform), ObjectBuild::Done);
        EXPECT_EQ(staging.VertexCount, int32_t(positions.size()));
        ASSERT_EQ(staging.FaceCount, int32_t(faces.size()));
        for (int32_t f = 0; f < staging.FaceCount; ++f) {
            const int32_t want[3] = {faces[size_t(f)].i0, faces[size_t(f)].i1, faces[size_t(f)].i2};
            const int32_t got[3] = {staging.Faces[f].i0, staging.Faces[f].i1, staging.Faces[f].i2};
            for (int k = 0; k < 3; ++k) {
                ASSERT_LT(got[k], staging.VertexCount);
                const Float3& a = staging.Vertices[got[k]];
                const Float3& b = positions[size_t(want[k])];
                if (c.exact) {
                    EXPECT_TRUE(SameBits(a, b) || (a.x == b.x && a.y == b.y && a.z == b.z)) << "face " << f;
                } else {
                    EXPECT_NEAR(a.x, b.x, 1e-5f * std::max(1.f, std::fabs(b.x)));
                    EXPECT_NEAR(a.z, b.z, 1e-5f * std::max(1.f, std::fabs(b.z)));
                }
            }
        }
        ReleaseMesh(staging, platform, MeshArrays::All);
    }
}

// A .gltf whose name has blanks or bytes beyond ASCII loads back through the
// import child, which opens the buffer's URI as the document names it.
TEST(SaveAndLoad, GltfNamedWithBlanksAndAccentsLoadsBack)
{
    const std::vector<Float3> positions = OctahedronPoints();
    const std::vector<Face> faces = OctahedronFaces();
    TempFolder folder("save-and-load-names");
    for (const char* name : {"my model.gltf", "\xC3\xA9t\xC3\xA9 #1+2.gltf"}) {
        SCOPED_TRACE(name);
        ScriptedPlatform script;
        Platform platform = MakeScriptedPlatform(script);
        const std::string path = (folder.path / name).string();
        const SaveGeometry g{positions.data(), int32_t(positions.size()), faces.data(), int32_t(faces.size())};
        ASSERT_TRUE(SaveObjectAs(path.c_str(), g, platform, MessageOwner::MainWindow));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(path.c_str(), bytes));
        Mesh staging;
        ASSERT_EQ(BuildObjectFromImage(ObjectImageOf(bytes, path.c_str()), staging, platform), ObjectBuild::Done);
        EXPECT_EQ(staging.VertexCount, int32_t(positions.size()));
        EXPECT_EQ(staging.FaceCount, int32_t(faces.size()));
        ReleaseMesh(staging, platform, MeshArrays::All);
    }
}

} // namespace

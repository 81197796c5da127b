// What "Save as" writes, read by another program's reader: assimp, called
// directly on our own files here (the program itself runs it isolated).
#include "io/export_formats.h"
#include "platform/platform_scripted.h"
#include "test_io_fixtures.h"

#include <gtest/gtest.h>

#ifdef QUARVEL_HAVE_ASSIMP

#include <assimp/cimport.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A closed, oriented object with no repeated corners (so no reader drops a
// face) and coordinates of every magnitude the fitted object has.
std::vector<Float3> Positions()
{
    std::vector<Float3> v = OctahedronPoints();
    for (Float3& p : v)
        p = Float3{p.x * 0.70710677f + 1e-7f, p.y * -0.33333334f, p.z * 0.9999999f - 0.f};
    return v;
}

struct Corner {
    float x, y, z;
};

// Every face of every mesh as its three corner positions, in file order.
std::vector<Corner> CornersOf(const aiScene* scene)
{
    std::vector<Corner> out;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
                const aiVector3D& p = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
                out.push_back({p.x, p.y, p.z});
            }
    }
    return out;
}

TEST(SaveAsAssimp, AnotherReaderLoadsTheSameTriangles)
{
    struct Case {
        const char* name;
        bool exact;     // binary: the same bits; text: assimp's own decimal reading
    };
    const Case cases[] = {{"a.stl", true}, {"a.ply", true}, {"a.glb", true}, {"a.gltf", true}, {"a.3ds", true},
                          {"a.obj", false}, {"a.off", false}};
    TempFolder folder("save-as-assimp");
    const std::vector<Float3> v = Positions();
    const std::vector<Face> f = OctahedronFaces();
    for (const Case& c : cases) {
        ScriptedPlatform script;
        Platform platform = MakeScriptedPlatform(script);
        const std::string path = (folder.path / c.name).string();
        ASSERT_TRUE(SaveObjectAs(path.c_str(), SaveGeometry{v.data(), int32_t(v.size()), f.data(), int32_t(f.size())},
                                 platform, MessageOwner::None))
            << c.name;
        const aiScene* scene = aiImportFile(path.c_str(), 0);
        ASSERT_NE(scene, nullptr) << c.name << ": " << aiGetErrorString();
        const std::vector<Corner> corners = CornersOf(scene);
        aiReleaseImport(scene);
        ASSERT_EQ(corners.size(), 3 * f.size()) << c.name;
        for (size_t i = 0; i < f.size(); ++i) {
            const int32_t index[3] = {f[i].i0, f[i].i1, f[i].i2};
            for (int k = 0; k < 3; ++k) {
                const Float3& want = v[size_t(index[k])];
                const Corner& got = corners[3 * i + size_t(k)];
                if (c.exact) {
                    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0) << c.name << " face " << i;
                } else {
                    EXPECT_NEAR(got.x, want.x, 1e-6f) << c.name;
                    EXPECT_NEAR(got.y, want.y, 1e-6f) << c.name;
                    EXPECT_NEAR(got.z, want.z, 1e-6f) << c.name;
                }
            }
        }
    }
}

} // namespace

#else

TEST(SaveAsAssimp, AnotherReaderLoadsTheSameTriangles)
{
    GTEST_SKIP() << "assimp is not installed: the cross-check with another reader is skipped";
}

#endif

// Object files entering the program: start-up, merge (M), replace (N) and
// the "file" state of "cur object".
#include "modelling/shapes.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace {

std::vector<Float3> GridPoints(int n, float scale)
{
    std::vector<Float3> p;
    for (int i = 0; i < n; ++i)
        p.push_back({float(i % 10) * scale, float(i / 10) * scale, float(i % 3)});
    return p;
}
std::vector<Face> FanFaces(int n)
{
    std::vector<Face> f;
    for (int i = 1; i + 1 < n; ++i)
        f.push_back({0, i, i + 1});
    return f;
}

std::vector<Float3> MeshVertices(const Mesh& m) { return {m.Vertices, m.Vertices + m.VertexCount}; }
std::vector<Face> MeshFaces(const Mesh& m) { return {m.Faces, m.Faces + m.FaceCount}; }

void ExpectSameGeometry(const Mesh& m, const std::vector<Float3>& v, const std::vector<Face>& f)
{
    ASSERT_EQ(m.VertexCount, int32_t(v.size()));
    ASSERT_EQ(m.FaceCount, int32_t(f.size()));
    EXPECT_EQ(std::memcmp(m.Vertices, v.data(), v.size() * sizeof(Float3)), 0);
    EXPECT_EQ(std::memcmp(m.Faces, f.data(), f.size() * sizeof(Face)), 0);
}

const char kSmallAsc[] =
    "Tri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n"
    "Vertex 0:  X:0 Y:0 Z:0\r\nVertex 1:  X:4 Y:0 Z:0\r\nVertex 2:  X:4 Y:2 Z:0\r\n"
    "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";

TEST(ObjectLoading, StartupDialogReadsA3dsOrAnAscFile)
{
    TempFolder dir("startup");
    const std::string three = dir.Write("two.3ds", ThreeDsFile({{CubePoints(), CubeFaces()}, {OctahedronPoints(), OctahedronFaces()}}));
    const std::string asc = dir.Write("tri.asc", Bytes(kSmallAsc));

    auto t = MakeTestProgram();
    t->script.dialogAnswers = {three};
    ASSERT_EQ(LoadStartupObject(**t, nullptr), StartupLoad::Loaded);
    ASSERT_EQ(t->script.dialogFilters.size(), 1u);
    const auto& filters = t->script.dialogFilters[0];
    // Every object file the program opens first, then the narrower filters.
    ASSERT_EQ(filters.size(), 5u);
    EXPECT_EQ(t->script.dialogStartFilters[0], 0);
    EXPECT_STREQ(filters[0].name, "all objects and meshes");
    EXPECT_STREQ(filters[1].name, "3ds objects (*.3ds)");
    EXPECT_STREQ(filters[1].pattern, "*.3ds");
    EXPECT_STREQ(filters[2].name, "asc objects (*.asc)");
    EXPECT_STREQ(filters[2].pattern, "*.asc");
    EXPECT_STREQ(filters[3].name, "All files (*.*)");
    EXPECT_STREQ(filters[3].pattern, "*.*");
    EXPECT_STREQ(filters[4].name, "meshes");
    for (const char* glob : {"*.3ds;", "*.asc;", "*.stl;", "*.ply;", "*.off;", "*.obj;", "*.glb;", "*.gltf;"}) {
        const bool own = glob[2] == '3' || glob[2] == 'a';
        EXPECT_NE(std::strstr(filters[0].pattern, glob), nullptr) << glob;
        EXPECT_EQ(std::strstr(filters[4].pattern, glob) != nullptr, !own) << glob;
    }
    EXPECT_EQ((*t)->mesh.VertexCount, 14);
    EXPECT_EQ((*t)->mesh.FaceCount, 20);
    EXPECT_EQ((*t)->mesh.EdgeCount, 18 + 12);      // rebuilt: a cube and an octahedron
    EXPECT_EQ((*t)->file.Kind, FileKind::ThreeDS);
    EXPECT_STREQ((*t)->file.objectPath, three.c_str());
    EXPECT_GE(t->script.invalidations, 1);
    EXPECT_TRUE(t->script.errors.empty());

    auto a = MakeTestProgram();
    ASSERT_EQ(LoadStartupObject(**a, asc.c_str()), StartupLoad::Loaded);
    EXPECT_EQ((*a)->file.Kind, FileKind::Asc);
    EXPECT_EQ((*a)->mesh.VertexCount, 3);
    EXPECT_EQ((*a)->mesh.EdgeCount, 3);
    // Fitted into the unit cube by the rebuild: x 0 .. 4 becomes -1 .. 1.
    EXPECT_NEAR((*a)->mesh.Vertices[1].x, 1.f, 1e-3f);
    EXPECT_NEAR((*a)->mesh.Vertices[2].y, 0.5f, 1e-3f);
}

TEST(ObjectLoading, StartupCancelAndFailure)
{
    TempFolder dir("startup-fail");
    auto t = MakeTestProgram();
    EXPECT_EQ(LoadStartupObject(**t, nullptr), StartupLoad::Cancelled);
    EXPECT_TRUE(t->script.errors.empty());

    auto bad3ds = ThreeDsFile({{CubePoints(), CubeFaces()}});
    bad3ds.pop_back();  // the main chunk is now one byte longer than the file
    for (const std::string& path : {dir.Write("short.3ds", bad3ds), dir.Write("not.asc", Bytes("hello")),
                                    (dir.path / "missing.3ds").string()}) {
        t->script.errors.clear();
        EXPECT_EQ(LoadStartupObject(**t, path.c_str()), StartupLoad::Failed) << path;
        ASSERT_EQ(t->script.errors.size(), 1u) << path;
        EXPECT_EQ(t->script.errors[0], "Not an 3d object file or read error.");
        EXPECT_EQ(t->script.errorOwners[0], MessageOwner::MainWindow);
        EXPECT_EQ((*t)->mesh.VertexCount, 0);
        EXPECT_TRUE((*t)->file.FileImage.empty());
    }
}

TEST(ObjectLoading, MergeAppendsTheNewObjectFittedOnItsOwn)
{
    TempFolder dir("merge");
    const auto base = GridPoints(50, 1.f), added = GridPoints(100, 30.f);
    const std::string first = dir.Write("fifty.3ds", ThreeDsFile({{base, FanFaces(50)}}));
    const std::string second = dir.Write("hundred.3ds", ThreeDsFile({{added, FanFaces(100)}}));
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, first.c_str()), StartupLoad::Loaded);

    t->script.dialogAnswers = {second};
    MergeOrReplaceObject(p, TakeAs::Merge);
    EXPECT_EQ(t->script.dialogStartPaths.back(), first);   // the shared path buffer
    ASSERT_EQ(p.mesh.VertexCount, 150);
    EXPECT_EQ(p.mesh.FaceCount, 48 + 98);
    EXPECT_EQ(p.mesh.MergedVertexCount, 100);
    EXPECT_EQ(p.mesh.Faces[48].i0, 50);
    EXPECT_EQ(p.mesh.Faces[48 + 97].i2, 149);
    EXPECT_EQ(p.file.FileImage.size(), ThreeDsFile({{added, FanFaces(100)}}).size());
    // Each part was fitted on its own before the whole was fitted again, so
    // the large second grid did not squash the first.
    float span = 0;
    for (int i = 0; i < 50; ++i)
        span = std::max(span, std::fabs(p.mesh.Vertices[i].x - p.mesh.Vertices[0].x));
    EXPECT_GT(span, 1.5f);

    // "file" rebuilds the last file read, not the merged result.
    ASSERT_EQ(ButtonState(p.panel.buttons, Row::CurrentObject), State::ObjectFile);
    CreateCurrentObject(p);
    EXPECT_EQ(p.mesh.VertexCount, 100);
    EXPECT_EQ(p.mesh.MergedVertexCount, 0);
}

// Key M between a file with colours and one without: each part keeps its
// look (the part without gets white), and N takes the new file's alone.
TEST(ObjectLoading, MergeKeepsEachPartsLook)
{
    TempFolder dir("merge-look");
    const std::string cube = dir.Write("cube.3ds", ThreeDsFile({{CubePoints(), CubeFaces()}}));
    const std::string tri = dir.Write("tri.ply", Bytes("ply\nformat ascii 1.0\nelement vertex 3\n"
                                                       "property float x\nproperty float y\nproperty float z\n"
                                                       "property uchar red\nproperty uchar green\n"
                                                       "property uchar blue\nelement face 1\n"
                                                       "property list uchar int vertex_indices\nend_header\n"
                                                       "0 0 0 10 0 0\n1 0 0 20 0 0\n0 1 0 30 0 0\n3 0 1 2\n"));
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, cube.c_str()), StartupLoad::Loaded);
    ASSERT_FALSE(HasLook(p.mesh.look));
    ASSERT_TRUE(MergeOrReplaceFromPath(p, TakeAs::Merge, tri.c_str()));
    const int32_t cubeFaces = p.mesh.FaceCount - 1;
    ASSERT_EQ(LookMismatch(p.mesh.look, p.mesh.VertexCount, p.mesh.FaceCount), nullptr);
    ASSERT_EQ(p.mesh.look.cornerColours.size(), size_t(3 * p.mesh.FaceCount));
    EXPECT_EQ(p.mesh.look.cornerColours[0], (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(p.mesh.look.cornerColours[size_t(3 * cubeFaces + 1)], (Rgba8{20, 0, 0, 255}));
    // Merging the cube again after it: the triangle keeps its colours.
    ASSERT_TRUE(MergeOrReplaceFromPath(p, TakeAs::Merge, cube.c_str()));
    ASSERT_EQ(p.mesh.look.cornerColours.size(), size_t(3 * p.mesh.FaceCount));
    EXPECT_EQ(p.mesh.look.cornerColours[size_t(3 * cubeFaces + 2)], (Rgba8{30, 0, 0, 255}));
    EXPECT_EQ(p.mesh.look.cornerColours.back(), (Rgba8{255, 255, 255, 255}));
    // N: the cube alone, without a look.
    ASSERT_TRUE(MergeOrReplaceFromPath(p, TakeAs::Replace, cube.c_str()));
    EXPECT_FALSE(HasLook(p.mesh.look));
}

TEST(ObjectLoading, ReplaceSetsMergedVertexCountToZero)
{
    TempFolder dir("replace");
    const std::string cube = dir.Write("cube.3ds", ThreeDsFile({{CubePoints(), CubeFaces()}}));
    const std::string oct = dir.Write("oct.3ds", ThreeDsFile({{OctahedronPoints(), OctahedronFaces()}}));
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, cube.c_str()), StartupLoad::Loaded);
    ASSERT_TRUE(MergeOrReplaceFromPath(p, TakeAs::Merge, oct.c_str()));
    EXPECT_EQ(p.mesh.MergedVertexCount, 6);
    ASSERT_TRUE(MergeOrReplaceFromPath(p, TakeAs::Replace, cube.c_str()));
    EXPECT_EQ(p.mesh.VertexCount, 8);
    EXPECT_EQ(p.mesh.MergedVertexCount, 0);
}

// Cancel, unreadable, rejected (not an object, a truncated foreign file)
// and out of memory: the object, the kept image and MergedVertexCount stay as they were.
TEST(ObjectLoading, FailedMergeOrReplaceChangesNothing)
{
    TempFolder dir("merge-fail");
    const std::string cube = dir.Write("cube.3ds", ThreeDsFile({{CubePoints(), CubeFaces()}}));
    const std::string oct = dir.Write("oct.3ds", ThreeDsFile({{OctahedronPoints(), OctahedronFaces()}}));
    auto badIndex = OctahedronFaces();
    badIndex[3].i1 = 6;
    const std::string lying = dir.Write("lying.3ds", ThreeDsFile({{OctahedronPoints(), badIndex}}));
    const std::string text = dir.Write("not.asc", Bytes("hello"));
    const std::string shortPly = dir.Write("short.ply", Bytes("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                                              "property float y\nproperty float z\nelement face 1\n"
                                                              "property list uchar int vertex_indices\nend_header\n"
                                                              "0 0 0\n1 0 0\n"));

    struct Case {
        const char* what;
        std::string answer;     // "" cancels
        bool failMemory;
        const char* message;    // nullptr: none
    } cases[] = {
        {"cancelled", "", false, nullptr},
        {"missing", (dir.path / "nothing.3ds").string(), false, "Not an 3d object file or read error."},
        {"not an object", text, false, "Not an 3d object file or read error."},
        {"truncated ply", shortPly, false, "Not an 3d object file or read error."},
        {"index out of its object", lying, false, "Not an 3d object file or read error."},
        {"out of memory", oct, true, "Memory fail."},
    };
    auto t = MakeTestProgram();
    Program& p = **t;
    for (TakeAs take : {TakeAs::Merge, TakeAs::Replace}) {
        for (const Case& c : cases) {
            t->script.failReservationNumber = -1;
            ASSERT_EQ(LoadStartupObject(p, cube.c_str()), StartupLoad::Loaded);
            ASSERT_TRUE(MergeOrReplaceFromPath(p, TakeAs::Merge, oct.c_str()));
            const auto vertices = MeshVertices(p.mesh);
            const auto faces = MeshFaces(p.mesh);
            const auto image = p.file.FileImage;
            t->script.errors.clear();
            t->script.dialogAnswers = {c.answer};
            if (c.failMemory)
                t->script.failReservationNumber = t->script.reservationsMade + 3;
            MergeOrReplaceObject(p, take);
            SCOPED_TRACE(std::string(c.what) + (take == TakeAs::Merge ? " (merge)" : " (replace)"));
            ExpectSameGeometry(p.mesh, vertices, faces);
            EXPECT_EQ(p.mesh.MergedVertexCount, 6);
            EXPECT_EQ(p.file.FileImage, image);
            EXPECT_EQ(p.file.Kind, FileKind::ThreeDS);
            if (c.message) {
                ASSERT_FALSE(t->script.errors.empty());
                EXPECT_EQ(t->script.errors[0], c.message);
            } else {
                EXPECT_TRUE(t->script.errors.empty());
            }
        }
    }
}

// Every way a load fails keeps the read error whole and names the file and
// what happened beside it; the current object stays.
TEST(ObjectLoading, EveryLoadFailureNamesTheFileAndItsReason)
{
    TempFolder dir("load-reasons");
    const std::string cube = dir.Write("cube.3ds", ThreeDsFile({{CubePoints(), CubeFaces()}}));
    auto cut3ds = ThreeDsFile({{OctahedronPoints(), OctahedronFaces()}});
    cut3ds.resize(cut3ds.size() - 4);
    auto badIndex = OctahedronFaces();
    badIndex[3].i1 = 6;
    std::filesystem::create_directory(dir.path / "folder.obj");
    ASSERT_EQ(mkfifo((dir.path / "fifo.stl").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {(dir.path / "missing.obj").string(), "there is no such file"},
        {(dir.path / "folder.obj").string(), "a folder, not a file"},
        {(dir.path / "fifo.stl").string(), "not a regular file"},
        {dir.Write("empty.stl", {}), "the file is empty"},
        {dir.Write("cut.3ds", cut3ds), "a 3DS file whose length is not its main chunk's"},
        {dir.Write("lying.3ds", ThreeDsFile({{OctahedronPoints(), badIndex}})),
         "a face names a vertex that is not there"},
        {dir.Write("editorless.3ds", std::vector<uint8_t>{0x4D, 0x4D, 6, 0, 0, 0}),
         "its 3DS chunks hold no object that can be read"},
        {dir.Write("cut.asc", Bytes("Tri-mesh, Vertices: 3 Faces: 1\nVertex list:\nVertex 0: X:0 Y:0 Z:0\n")),
         "the file ends early"},
        {dir.Write("notes.txt", Bytes("hello")), "not a format this program reads (no ASC object in it either)"},
        {dir.Write("short.off", Bytes("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n")), "the file ends early"},
        {dir.Write("index.obj", Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n")),
         "a face names a vertex that is not there"},
    };
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, cube.c_str()), StartupLoad::Loaded);
    const auto vertices = MeshVertices(p.mesh);
    const auto faces = MeshFaces(p.mesh);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        t->script.errors.clear();
        t->script.errorDetails.clear();
        EXPECT_FALSE(MergeOrReplaceFromPath(p, TakeAs::Replace, c.path.c_str()));
        ExpectSameGeometry(p.mesh, vertices, faces);
        ASSERT_EQ(t->script.errors.size(), 1u);
        EXPECT_EQ(t->script.errors[0], "Not an 3d object file or read error.");
        EXPECT_EQ(t->script.errorDetails[0], c.path + ": " + c.reason);
        auto fresh = MakeTestProgram();
        EXPECT_EQ(LoadStartupObject(**fresh, c.path.c_str()), StartupLoad::Failed);
        ASSERT_EQ(fresh->script.errorDetails.size(), 1u);
        EXPECT_EQ(fresh->script.errorDetails[0], c.path + ": " + c.reason);
    }
}

TEST(ObjectLoading, CurrentObjectCyclesThroughFileHeartAndTetrahedron)
{
    TempFolder dir("cur-object");
    const std::string asc = dir.Write("tri.asc", Bytes(kSmallAsc));
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, asc.c_str()), StartupLoad::Loaded);
    const auto fileVertices = MeshVertices(p.mesh);
    p.mesh.MergedVertexCount = 2;
    struct Step {
        int32_t vertices, faces, edges;
    } steps[] = {{76, 108, 0}, {4, 4, 6}, {3, 1, 3}};
    for (const Step& s : steps) {
        AdvanceButton(p.panel, RowOf(p.panel.buttons, Row::CurrentObject));
        RunCommand(p, int(Row::CurrentObject));
        EXPECT_EQ(p.mesh.VertexCount, s.vertices);
        EXPECT_EQ(p.mesh.FaceCount, s.faces);
        if (s.edges) {
            EXPECT_EQ(p.mesh.EdgeCount, s.edges);
        }
        EXPECT_EQ(p.mesh.MergedVertexCount, 0);
    }
    EXPECT_EQ(ButtonState(p.panel.buttons, Row::CurrentObject), State::ObjectFile);
    EXPECT_EQ(MeshVertices(p.mesh).size(), fileVertices.size());
    EXPECT_EQ(std::memcmp(p.mesh.Vertices, fileVertices.data(), fileVertices.size() * sizeof(Float3)), 0);
    EXPECT_TRUE(t->script.errors.empty());
}

TEST(ObjectLoading, FileStateWithoutAnImageKeepsTheObject)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, CubePoints(), CubeFaces());
    EXPECT_FALSE(BuildObjectFromFileImage(p));
    EXPECT_EQ(p.mesh.VertexCount, 8);
    ASSERT_EQ(t->script.errors.size(), 1u);
    EXPECT_EQ(t->script.errors[0], "Not an 3d object file or read error.");
}

} // namespace

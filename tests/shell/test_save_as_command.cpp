// Ctrl+S in the window: the save dialog, the object's own coordinates, and
// no press of the button on S.
#include "io/reader_3ds.h"
#include "platform/platform_scripted.h"
#include "io/object_loading.h"
#include "platform/files.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/main_loop.h"
#include "shell/title.h"
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unordered_set>
#include <string>
#include <vector>

namespace {

void Key(Program& p, uint16_t vk, bool control)
{
    Message m{MessageKind::KeyDown, vk, 0, 0};
    m.modifiers = control ? KeyModifier::Control : 0;
    HandleMessage(p, m);
}

// The points and faces of a 3DS file, through our reader.
bool Read3ds(const std::string& path, std::vector<Float3>& points, std::vector<Face>& faces)
{
    std::vector<uint8_t> bytes;
    ObjectTotals totals, written;
    if (!ReadWholeFile(path.c_str(), bytes) || !Count3dsObject(bytes, totals))
        return false;
    points.resize(size_t(totals.vertices));
    faces.resize(size_t(totals.faces));
    return Parse3dsObject(bytes, points.data(), totals.vertices, faces.data(), totals.faces, written).ok();
}

TEST(SaveAsCommand, CtrlSSavesTheObjectInItsFilesCoordinatesNotTheTurnedViewAndPressesNothing)
{
    TempFolder folder("ctrl-s");
    auto t = MakeTestProgram();
    Program& p = **t;
    // An object far from the unit cube: the fit moves and scales it.
    std::vector<Float3> own = OctahedronPoints();
    for (Float3& q : own)
        q = Float3{q.x * 50 + 7, q.y * 20 - 3, q.z * 35 + 100};
    SetTestMesh(p, own, OctahedronFaces());
    p.view.TurnY = 40;
    p.view.TurnX = 17;
    RunTurn(p);
    const uint8_t speed = ButtonState(p.panel.buttons, Row::Speed);
    const std::string path = (folder.path / "octa.3ds").string();
    t->script.saveDialogAnswers.push_back(path);
    Key(p, VirtualKey::S, true);

    EXPECT_EQ(ButtonState(p.panel.buttons, Row::Speed), speed) << "Ctrl+S pressed \"speed\"";
    EXPECT_EQ(p.panel.PendingCommand, 0);
    ASSERT_EQ(t->script.saveDialogStartPaths.size(), 1u);
    EXPECT_EQ(t->script.saveDialogStartPaths[0], "") << "the first dialog starts in the working folder";
    EXPECT_TRUE(t->script.errors.empty());
    UpdateTitle(p, 0);
    EXPECT_EQ(t->script.titles.back(), "Quarvel SSE3 - wrote " + path) << "the title says what was written";
    std::vector<Float3> points;
    std::vector<Face> faces;
    ASSERT_TRUE(Read3ds(path, points, faces));
    ASSERT_EQ(points.size(), size_t(p.mesh.VertexCount));
    ASSERT_EQ(faces.size(), size_t(p.mesh.FaceCount));
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x, own[i].x, 1e-4f) << i;
        EXPECT_NEAR(points[i].y, own[i].y, 1e-4f) << i;
        EXPECT_NEAR(points[i].z, own[i].z, 1e-4f) << i;
    }
    EXPECT_NE(std::memcmp(points.data(), p.mesh.ViewPositions, points.size() * sizeof(Float3)), 0)
        << "the view positions differ from the object's own, or the test shows nothing";
    EXPECT_EQ(std::memcmp(faces.data(), p.mesh.Faces, faces.size() * sizeof(Face)), 0);

    // S alone presses "speed" and opens no save dialog.
    Key(p, VirtualKey::S, false);
    EXPECT_NE(ButtonState(p.panel.buttons, Row::Speed), speed);
    EXPECT_EQ(t->script.saveDialogStartPaths.size(), 1u);

    // The next dialog opens at the last choice; cancelling writes and shows nothing.
    std::filesystem::remove(path);
    Key(p, VirtualKey::S, true);
    ASSERT_EQ(t->script.saveDialogStartPaths.size(), 2u);
    EXPECT_EQ(t->script.saveDialogStartPaths[1], path);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(t->script.errors.empty());
}

TEST(SaveAsCommand, AnUnknownExtensionIsToldToTheWindowAndTheObjectStays)
{
    TempFolder folder("ctrl-s-unknown");
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, CubePoints(), CubeFaces());
    const std::vector<Float3> before(p.mesh.Vertices, p.mesh.Vertices + p.mesh.VertexCount);
    const std::string path = (folder.path / "cube.fbx").string();
    t->script.saveDialogAnswers.push_back(path);
    Key(p, VirtualKey::S, true);
    ASSERT_EQ(t->script.errors.size(), 1u);
    EXPECT_EQ(t->script.errors[0],
              "Cannot save " + path + ": the name must end in .stl, .ply, .obj, .off, .gltf, .glb, .3ds or .asc.");
    EXPECT_EQ(t->script.errorOwners[0], MessageOwner::MainWindow);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
    EXPECT_EQ(p.mesh.VertexCount, int32_t(before.size()));
    EXPECT_EQ(std::memcmp(before.data(), p.mesh.Vertices, before.size() * sizeof(Float3)), 0);
}

// The fitted positions of a program's object, sorted, for comparing objects
// whose files list their vertices in different orders.
std::vector<Float3> SortedPositions(const Mesh& m)
{
    std::vector<Float3> v(m.Vertices, m.Vertices + m.VertexCount);
    std::sort(v.begin(), v.end(), [](const Float3& a, const Float3& b) {
        return std::memcmp(&a, &b, sizeof a) < 0;
    });
    return v;
}

// What Save as writes enters again through the program's own door (the
// start-up load, which N, M and a drop share) with the object's counts; the
// formats that keep coordinates exactly give the very object the 3DS file
// gives, fitted again.
TEST(SaveAsCommand, EveryFormatLoadsBackThroughTheProgramsDoor)
{
    TempFolder folder("save-as-door");
    auto t = MakeTestProgram();
    Program& p = **t;
    // Distinct positions, every vertex used, no repeated corner: the counts
    // survive every reader's rules.
    std::vector<Float3> v = OctahedronPoints();
    for (Float3& q : v)
        q = Float3{q.x * 0.70710677f + 0.1f, q.y * 0.33333334f, q.z * 1.3f - 1e-7f};
    SetTestMesh(p, v, OctahedronFaces());
    struct Case {
        const char* name;
        bool exact;
    };
    // OBJ and OFF are text, read by the foreign reader's own decimal parser.
    const Case cases[] = {{"o.3ds", true},  {"o.asc", false}, {"o.stl", true},  {"o.ply", true},
                          {"o.glb", true},  {"o.gltf", true}, {"o.obj", false}, {"o.off", false}};
    std::vector<Float3> reference;
    for (const Case& c : cases) {
        const std::string path = (folder.path / c.name).string();
        ASSERT_TRUE(SaveAsPath(p, path.c_str(), MessageOwner::MainWindow)) << c.name;
        auto back = MakeTestProgram();
        ASSERT_EQ(LoadStartupObject(**back, path.c_str()), StartupLoad::Loaded) << c.name;
        const Mesh& m = (*back)->mesh;
        EXPECT_EQ(m.VertexCount, p.mesh.VertexCount) << c.name;
        EXPECT_EQ(m.FaceCount, p.mesh.FaceCount) << c.name;
        const std::vector<Float3> got = SortedPositions(m);
        if (reference.empty())
            reference = got;
        else if (c.exact)
            EXPECT_EQ(std::memcmp(got.data(), reference.data(), got.size() * sizeof(Float3)), 0) << c.name;
        // Fitting a fitted object again moves it by the approximate
        // reciprocal's error (12 bits) only.
        const std::vector<Float3> original = SortedPositions(p.mesh);
        ASSERT_EQ(got.size(), original.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, original[i].x, 1e-3f) << c.name;
            EXPECT_NEAR(got[i].y, original[i].y, 1e-3f) << c.name;
            EXPECT_NEAR(got[i].z, original[i].z, 1e-3f) << c.name;
        }
    }
}

// Positions as a welding reader compares them: exact float equality, -0
// equal to +0.
struct PositionKey {
    float x, y, z;
    bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PositionHash {
    size_t operator()(const PositionKey& k) const
    {
        const float c[3] = {k.x + 0.f, k.y + 0.f, k.z + 0.f};     // -0 + 0 is +0
        uint32_t bits[3];
        std::memcpy(bits, c, sizeof bits);
        return size_t(bits[0]) * 73856093u ^ size_t(bits[1]) * 19349663u ^ size_t(bits[2]) * 83492791u;
    }
};

// Real files of other programs, loaded, saved in every format a welding
// reader takes and loaded again: the distinct positions (of the vertices a
// face uses, for STL) come back, and the faces by the reader's rule: a face
// is dropped when its corners are not three distinct vertices of the file,
// so STL (three vertices of its own per face) keeps every face and the
// indexed formats drop those the first load's weld made repeat a vertex.
// Skipped without the corpus.
TEST(SaveAsCommand, CorpusObjectsSurviveASaveAndALoadInEveryFormat)
{
    std::filesystem::path dir = std::filesystem::path(QUARVEL_CORPUS_DIR) / "foreign";
    if (const char* env = std::getenv("QUARVEL_CORPUS_DIR"); env && *env)
        dir = std::filesystem::path(env) / "foreign";
    if (!std::filesystem::exists(dir / "manifest.tsv"))
        GTEST_SKIP() << "no foreign corpus at " << dir << " (set QUARVEL_CORPUS_DIR)";
    std::ifstream manifest(dir / "manifest.tsv");
    std::string line;
    std::getline(manifest, line);
    TempFolder folder("save-as-corpus");
    auto back = MakeTestProgram();
    int files = 0;
    while (std::getline(manifest, line)) {
        const std::string file = line.substr(0, line.find('\t'));
        SCOPED_TRACE(file);
        auto t = MakeTestProgram();
        Program& p = **t;
        ASSERT_EQ(LoadStartupObject(p, (dir / "files" / file).string().c_str()), StartupLoad::Loaded);
        ++files;
        const Mesh& m = p.mesh;
        std::unordered_set<PositionKey, PositionHash> all, used;
        for (int32_t i = 0; i < m.VertexCount; ++i)
            all.insert({m.Vertices[i].x, m.Vertices[i].y, m.Vertices[i].z});
        int32_t distinctCornerFaces = 0;
        for (int32_t f = 0; f < m.FaceCount; ++f) {
            const Face& face = m.Faces[f];
            for (const int32_t i : {face.i0, face.i1, face.i2})
                used.insert({m.Vertices[i].x, m.Vertices[i].y, m.Vertices[i].z});
            distinctCornerFaces += face.i0 != face.i1 && face.i1 != face.i2 && face.i0 != face.i2;
        }
        // Formats that keep the look (PLY, glTF) write a vertex per distinct
        // (vertex, texture coordinate, colour), so a face whose welded corners
        // repeat a vertex with different coordinates stays a face of three.
        const MeshLook& look = m.look;
        const auto sameWritten = [&](int32_t f, int a, int b) {
            const int32_t* i = &m.Faces[f].i0;
            const size_t ca = 3 * size_t(f) + size_t(a), cb = 3 * size_t(f) + size_t(b);
            return i[a] == i[b]
                   && (look.cornerUvs.empty()
                       || (look.cornerUvs[ca].u == look.cornerUvs[cb].u && look.cornerUvs[ca].v == look.cornerUvs[cb].v))
                   && (look.cornerColours.empty() || look.cornerColours[ca] == look.cornerColours[cb]);
        };
        int32_t distinctWrittenFaces = 0;
        for (int32_t f = 0; f < m.FaceCount; ++f)
            distinctWrittenFaces += !sameWritten(f, 0, 1) && !sameWritten(f, 1, 2) && !sameWritten(f, 0, 2);
        for (const char* name : {"c.stl", "c.ply", "c.obj", "c.off", "c.gltf", "c.glb"}) {
            const std::string path = (folder.path / name).string();
            ASSERT_TRUE(SaveAsPath(p, path.c_str(), MessageOwner::MainWindow)) << name;
            ASSERT_EQ(LoadStartupObject(**back, path.c_str()), StartupLoad::Loaded) << name;
            const std::string n = name;
            const bool stl = n == "c.stl";
            const bool keepsLook = n == "c.ply" || n == "c.gltf" || n == "c.glb";
            EXPECT_EQ(size_t((*back)->mesh.VertexCount), stl ? used.size() : all.size()) << name;
            EXPECT_EQ((*back)->mesh.FaceCount,
                      stl ? m.FaceCount : keepsLook ? distinctWrittenFaces : distinctCornerFaces) << name;
        }
    }
    EXPECT_GT(files, 0);
}

// A binary STL of the triangles, every corner written out.
std::vector<uint8_t> BinaryStl(const std::vector<Float3>& v, const std::vector<Face>& faces)
{
    std::vector<uint8_t> b(80, 'x');
    const auto put = [&](const void* data, size_t n) {
        const uint8_t* c = static_cast<const uint8_t*>(data);
        b.insert(b.end(), c, c + n);
    };
    const uint32_t count = uint32_t(faces.size());
    put(&count, 4);
    for (const Face& f : faces) {
        const float normal[3] = {0, 0, 0};
        put(normal, 12);
        for (int32_t i : {f.i0, f.i1, f.i2})
            put(&v[size_t(i)], 12);
        const uint16_t attributes = 0;
        put(&attributes, 2);
    }
    return b;
}

// The box of the positions a saved file holds, read without the fit.
void SavedBounds(const std::string& path, Float3& lo, Float3& hi)
{
    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(path.c_str(), bytes)) << path;
    Mesh staging;
    ASSERT_EQ(BuildObjectFromImage(ObjectImageOf(bytes, path.c_str()), staging, platform), ObjectBuild::Done) << path;
    ASSERT_GT(staging.VertexCount, 0);
    lo = hi = staging.Vertices[0];
    for (int32_t i = 1; i < staging.VertexCount; ++i) {
        const Float3 q = staging.Vertices[i];
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
    ReleaseMesh(staging, platform, MeshArrays::All);
}

// Save as undoes the fit: a part measured in millimetres, far from the
// origin, keeps its size and place through an OBJ or GLB, also after an edit
// that fits the object again (a subdivision); a merged object is written in
// the part's coordinates. View units give the fitted object.
TEST(SaveAsCommand, AMillimetreStlKeepsItsBoundsThroughObjAndGlb)
{
    TempFolder folder("save-as-units");
    const Float3 lo = {12.5f, -40.f, 3.f}, hi = {112.5f, 10.f, 28.f};
    const std::vector<Float3> box = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                                     {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const std::vector<Face> faces = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                     {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    const std::string stl = folder.Write("part.stl", BinaryStl(box, faces));
    const std::string small = folder.Write("small.stl", BinaryStl(OctahedronPoints(), OctahedronFaces()));
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, stl.c_str()), StartupLoad::Loaded);
    const auto expectBounds = [&](const std::string& path, Float3 wantLo, Float3 wantHi, float tolerance) {
        SCOPED_TRACE(path);
        Float3 gotLo, gotHi;
        SavedBounds(path, gotLo, gotHi);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR((&gotLo.x)[k], (&wantLo.x)[k], tolerance) << k;
            EXPECT_NEAR((&gotHi.x)[k], (&wantHi.x)[k], tolerance) << k;
        }
    };
    // The merged octahedron is fitted to the unit cube on its own and put at
    // the centre: in the part's coordinates it spans the centre +- 50 mm.
    const Float3 centre = {62.5f, -15.f, 15.5f};
    const Float3 mergedLo = {centre.x - 50, centre.y - 50, centre.z - 50};
    const Float3 mergedHi = {centre.x + 50, centre.y + 50, centre.z + 50};
    const struct {
        const char* step;
        std::function<void()> edit;
        Float3 lo, hi;
        float tolerance;
    } steps[] = {
        {"as read", [] {}, lo, hi, 1e-3f},
        {"subdivided", [&] { TriangulateCommand(p); }, lo, hi, 1e-3f},
        // The merge's editor handles place it to within its own rounding.
        {"merged", [&] { ASSERT_TRUE(MergeOrReplaceFromPath(p, TakeAs::Merge, small.c_str())); }, mergedLo, mergedHi, 0.01f},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.edit();
        for (const char* extension : {"obj", "glb"}) {
            const std::string saved = (folder.path / (std::string(step.step) + "." + extension)).string();
            ASSERT_TRUE(SaveAsPath(p, saved.c_str(), MessageOwner::MainWindow));
            expectBounds(saved, step.lo, step.hi, step.tolerance);
        }
    }
    const std::string view = (folder.path / "view.obj").string();
    ASSERT_TRUE(SaveAsPath(p, view.c_str(), MessageOwner::MainWindow, SaveUnits::View));
    expectBounds(view, {-1, -1, -1}, {1, 1, 1}, 2e-3f);
    EXPECT_TRUE(t->script.errors.empty());
}

} // namespace

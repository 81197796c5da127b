// Every command that reserves memory, with its 1st, 2nd, ... reservation
// failed in turn until it succeeds: each failure shows "Memory fail." and
// leaves the object (every array, byte for byte), the file image and the
// saved files as they were; no std::bad_alloc escapes. Page reservations fail
// through the scripted platform, the C++ runtime's through operator new.
#include "fault_alloc.h"

#include "io/object_loading.h"
#include "render/frame_records.h"
#include "shell/commands.h"
#include "io/raw_texture.h"
#include "io/writers.h"
#include "modelling/pipe.h"
#include "platform/files.h"
#include "shell/main_loop.h"
#include "scene/mesh.h"
#include "shell/dispatch.h"
#include "shell/history.h"
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

// Bounds a sweep whose command meets its failure at each k; reaching it fails the test.
constexpr long kMaxAllocationsPerCommand = 100000;

// Everything a failed command must leave alone.
struct Snapshot {
    int32_t vertices = 0, faces = 0, edges = 0, merged = 0;
    // An entry stays empty for a null array and for one that Take skips, so two snapshots of the
    // same state still compare equal.
    std::array<std::vector<uint8_t>, kMeshArrayCount> arrays;
    std::vector<uint8_t> fileImage;
    FileKind kind = FileKind::ThreeDS;
    std::vector<std::vector<uint8_t>> files;
};

// Measures the part of an array in use from the object's counts, so Take neither reads nor
// compares anything past them.
size_t UsedBytes(const Mesh& m, MeshArray a)
{
    const size_t v = size_t(m.VertexCount), f = size_t(m.FaceCount);
    switch (a) {
    case MeshArray::Vertices:
    case MeshArray::VertexNormals:
    case MeshArray::ViewVertexNormals:
    case MeshArray::ViewPositions: return v * sizeof(Float3);
    case MeshArray::Faces: return f * sizeof(Face);
    case MeshArray::Edges: return size_t(m.EdgeCount) * sizeof(Edge);
    case MeshArray::FaceNormals:
    case MeshArray::ViewFaceNormals: return f * sizeof(Float3);
    case MeshArray::TexCoords: return v * sizeof(TexCoord);
    case MeshArray::ViewCorners: return v * kViewCornerBytes;
    }
    // The switch has no default label, so a compiler can warn when MeshArray gains a value; until
    // it is added above, such a value counts as zero bytes.
    return 0;
}

// Has to name the array that UsedBytes measures for the same value, because Take reads that many
// bytes from the pointer returned here.
const void* ArrayOf(const Mesh& m, MeshArray a)
{
    switch (a) {
    case MeshArray::Vertices: return m.Vertices;
    case MeshArray::Faces: return m.Faces;
    case MeshArray::Edges: return m.Edges;
    case MeshArray::FaceNormals: return m.FaceNormals;
    case MeshArray::ViewFaceNormals: return m.ViewFaceNormals;
    case MeshArray::VertexNormals: return m.VertexNormals;
    case MeshArray::ViewVertexNormals: return m.ViewVertexNormals;
    case MeshArray::ViewPositions: return m.ViewPositions;
    case MeshArray::TexCoords: return m.TexCoords;
    case MeshArray::ViewCorners: return m.ViewCorners;
    }
    return nullptr;
}

// The per-frame arrays a frame rewrites before it meets its own reservations.
bool IsFrameArray(MeshArray a)
{
    // FaceNormals and VertexNormals are not listed, so even a failed frame must leave those two
    // byte for byte.
    return a == MeshArray::ViewFaceNormals || a == MeshArray::ViewVertexNormals || a == MeshArray::ViewPositions
           || a == MeshArray::ViewCorners;
}

// One row of a sweep. Sweep calls `setup` once on a fresh program and `run` once per k on that
// same program, so `run` has to be repeatable after its own failure. The name is only pointed to
// and must outlive the row.
struct Command {
    const char* name;
    std::function<void(Program&)> setup;
    std::function<bool(Program&)> run;     // true when it reports success (a button's command always does)
    bool frame = false;                     // a frame: the view arrays may change
    std::vector<std::string> files = {};    // each stays as it was or becomes its whole new self
    bool reports = true;                    // whether `run` says when it failed
    // Writes what a successful run writes to `files`, to these paths instead.
    std::function<void(Program&)> reference = nullptr;
    // Same order and length as `files`, because ExpectOldOrWhole compares the two index by index.
    std::vector<std::string> referenceFiles = {};
};

std::vector<std::vector<uint8_t>> ReadAll(const std::vector<std::string>& paths);

// Copies the state into vectors of its own, which allocates. Sweep therefore calls it only before
// a fault is armed or after it is disarmed; otherwise the snapshot would use up the countdown
// meant for the command.
Snapshot Take(const Program& p, const Command& c)
{
    Snapshot s;
    const Mesh& m = p.mesh;
    s.vertices = m.VertexCount;
    s.faces = m.FaceCount;
    s.edges = m.EdgeCount;
    s.merged = m.MergedVertexCount;
    for (int a = 0; a < kMeshArrayCount; ++a) {
        if (c.frame && IsFrameArray(MeshArray(a)))
            continue;
        const auto* bytes = static_cast<const uint8_t*>(ArrayOf(m, MeshArray(a)));
        // A null array leaves its entry empty, so an array that appears with bytes in use, or
        // vanishes, during a failed command shows as a difference.
        if (bytes)
            s.arrays[size_t(a)].assign(bytes, bytes + UsedBytes(m, MeshArray(a)));
    }
    s.fileImage = p.file.FileImage;
    s.kind = p.file.Kind;
    s.files = ReadAll(c.files);
    return s;
}

// Compares everything but the saved files, which may legitimately change in a failed save and are
// left to ExpectOldOrWhole.
void ExpectSame(const Snapshot& a, const Snapshot& b)
{
    EXPECT_EQ(a.vertices, b.vertices);
    EXPECT_EQ(a.faces, b.faces);
    EXPECT_EQ(a.edges, b.edges);
    EXPECT_EQ(a.merged, b.merged);
    // Whole vectors are compared inside EXPECT_TRUE, so a mismatch prints the array's number
    // instead of dumping its contents.
    for (int k = 0; k < kMeshArrayCount; ++k)
        EXPECT_TRUE(a.arrays[size_t(k)] == b.arrays[size_t(k)]) << "array " << k;
    EXPECT_TRUE(a.fileImage == b.fileImage) << "file image";
    EXPECT_EQ(a.kind, b.kind);
}

// After a failed save each file is its old self or its whole new self, and
// not both are new.
void ExpectOldOrWhole(const Snapshot& before, const Snapshot& after, const std::vector<std::vector<uint8_t>>& whole)
{
    // ASSERT leaves the function on a mismatch, which keeps the indexing of before.files in range.
    ASSERT_EQ(before.files.size(), after.files.size());
    bool anyOld = false;
    for (size_t i = 0; i < after.files.size(); ++i) {
        EXPECT_TRUE(after.files[i] == before.files[i] || after.files[i] == whole[i]) << "file " << i;
        // With two files, one new and one old passes, while both new fails: a save that replaced
        // everything should not have reported a failure. With a single file this means it must be
        // the old one. A command without files passes through the empty() test.
        anyOld = anyOld || after.files[i] == before.files[i];
    }
    EXPECT_TRUE(anyOld || after.files.empty());
}

// Adds one entry per path whatever the read returns, so the indexes stay in step with the list of
// paths.
std::vector<std::vector<uint8_t>> ReadAll(const std::vector<std::string>& paths)
{
    std::vector<std::vector<uint8_t>> all;
    for (const std::string& f : paths) {
        std::vector<uint8_t> bytes;
        ReadWholeFile(f.c_str(), bytes);
        all.push_back(bytes);
    }
    return all;
}

// Which allocations fail: the k-th page reservation alone, every one from the
// k-th on (lasting shortage, the command run as the window procedure runs
// it: one command, one message), the k-th operator new, or every operator
// new from the k-th on.
enum class Source { Pages, PagesFromThere, RuntimeHeap, RuntimeHeapFromThere };

const char* SourceName(Source s)
{
    switch (s) {
    case Source::Pages: return "page reservation";
    case Source::PagesFromThere: return "page reservations from";
    case Source::RuntimeHeap: return "operator new";
    case Source::RuntimeHeapFromThere: return "operator new from";
    }
    return "";
}

// Runs the command with allocation k failed, k = 0, 1, ... until it runs
// without meeting the failure; returns how many allocations it made then.
long Sweep(const Command& c, Source source)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    c.setup(p);
    for (long k = 0; k < kMaxAllocationsPerCommand; ++k) {
        SCOPED_TRACE(std::string(c.name) + ", " + SourceName(source) + " " + std::to_string(k));
        std::vector<std::vector<uint8_t>> whole;
        if (c.reference) {
            c.reference(p);
            whole = ReadAll(c.referenceFiles);
        }
        t->script.errors.clear();
        const Snapshot before = Take(p, c);
        const long madeBefore = t->script.reservationsMade;
        const bool pages = source == Source::Pages || source == Source::PagesFromThere;
        // Room for the messages, so that showing one needs no memory.
        t->script.errors.reserve(16);
        t->script.errorDetails.reserve(16);
        t->script.errorOwners.reserve(16);
        if (pages) {
            t->script.failReservationNumber = madeBefore + k;
            t->script.failAllFromThere = source == Source::PagesFromThere;
        } else if (source == Source::RuntimeHeap) {
            ArmAllocationFault(k);
        } else {
            ArmAllocationFaultFrom(k);
        }
        bool ok = false, escaped = false;
        try {
            const CommandScope command(t->platform);
            ok = c.run(p);
        } catch (const std::bad_alloc&) {
            escaped = true;
        }
        const bool fired = pages ? t->script.reservationsMade > madeBefore + k : AllocationFaultFired();
        const long made = pages ? t->script.reservationsMade - madeBefore : AllocationsSinceArmed();
        ArmAllocationFault(-1);
        t->script.failReservationNumber = -1;
        t->script.failAllFromThere = false;
        EXPECT_FALSE(escaped) << "std::bad_alloc left the command";
        if (!fired) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(t->script.errors.empty()) << t->script.errors.front();
            return made;
        }
        EXPECT_FALSE(ok && c.reports) << "a failed allocation reported as success";
        EXPECT_EQ(t->script.errors, std::vector<std::string>{"Memory fail."});
        const Snapshot after = Take(p, c);
        ExpectSame(before, after);
        ExpectOldOrWhole(before, after, whole);
        if (testing::Test::HasFailure())
            return made;
    }
    ADD_FAILURE() << c.name << " never succeeded";
    return 0;
}

// A small object with two unused vertices and two coincident ones.
void SetSmallObject(Program& p)
{
    std::vector<Float3> v = OctahedronPoints();
    v.push_back({3, 3, 3});
    v.push_back({1, 0, 0});
    v.push_back({-3, 2, 1});
    std::vector<Face> f = OctahedronFaces();
    // If the octahedron has its usual six points, the additions are vertices 6, 7 and 8. This face
    // uses 7, a second vertex at (1, 0, 0), and leaves 6 and 8 unused, which gives both
    // vertex-removal commands work to do.
    f.push_back({7, 2, 4});
    SetTestMesh(p, v, f);
}

TEST(FaultInjection, EveryCommandKeepsItsObjectWhenMemoryFails)
{
    TempFolder dir("fault");
    const std::string three = dir.Write("o.3ds", ThreeDsFile({{CubePoints(), CubeFaces()}}));
    const std::string other = dir.Write("p.3ds", ThreeDsFile({{OctahedronPoints(), OctahedronFaces()}}));
    std::string ascText = "Tri-mesh, Vertices: 4 Faces: 2\nVertex list:\n";
    for (int i = 0; i < 4; ++i)
        ascText += "Vertex " + std::to_string(i) + ": X:" + std::to_string(i % 2) + " Y:" + std::to_string(i / 2)
                   + " Z:0.5\n";
    ascText += "Face list:\nFace 0: A:0 B:1 C:2\nFace 1: A:1 B:3 C:2\n";
    const std::string asc = dir.Write("o.asc", Bytes(ascText));
    const std::string saveDir = (dir.path / "saves").string(), referenceDir = (dir.path / "reference").string();
    std::filesystem::create_directory(saveDir);
    std::filesystem::create_directory(referenceDir);
    dir.Write("saves/object.asc", Bytes("old asc"));
    dir.Write("saves/object.3ds", Bytes("old 3ds"));

    auto loaded = [&](const std::string& path) {
        return [path](Program& p) {
            ASSERT_EQ(LoadStartupObject(p, path.c_str()), StartupLoad::Loaded);
            SetSmallObject(p);
        };
    };
    auto press = [](Row row, uint8_t state) {
        return [row, state](Program& p) {
            RowOf(p.panel.buttons, row).state = state;
            RunCommand(p, int(row));
            return true;
        };
    };
    auto none = [](Program&) {};
    const Command commands[] = {
        {"start-up load of a 3DS file", none,
         [&](Program& p) { return LoadStartupObject(p, three.c_str()) == StartupLoad::Loaded; }},
        {"start-up load of an ASC file", none,
         [&](Program& p) { return LoadStartupObject(p, asc.c_str()) == StartupLoad::Loaded; }},
        {"merge (M)", loaded(three), [&](Program& p) { return MergeOrReplaceFromPath(p, TakeAs::Merge, other.c_str()); }},
        {"replace (N)", loaded(three), [&](Program& p) { return MergeOrReplaceFromPath(p, TakeAs::Replace, other.c_str()); }},
        {"cur object = file", loaded(asc), press(Row::CurrentObject, State::ObjectFile), false, {}, false},
        {"cur object = heart", loaded(asc), press(Row::CurrentObject, State::ObjectHeart), false, {}, false},
        {"cur object = tetrahedron", loaded(asc), press(Row::CurrentObject, State::ObjectTetrahedron), false, {}, false},
        {"do triang.", loaded(three), press(Row::DoTriangulate, 0), false, {}, false},
        {"do displ.", loaded(three), press(Row::DoDisplace, 0), false, {}, false},
        {"rm unu ver", loaded(three), press(Row::RemoveUnused, 0), false, {}, false},
        {"Rm red ver", loaded(three), press(Row::RemoveRedundant, 0), false, {}, false},
        {"Bezier teapot", loaded(three), press(Row::BezierSurface, State::BezierTeapot), false, {}, false},
        {"Bezier spoon", loaded(three), press(Row::BezierSurface, State::BezierSpoon), false, {}, false},
        {"Long pipe",
         [&](Program& p) {
             loaded(three)(p);
             RowOf(p.panel.buttons, Row::LongPipe).state = State::PipeEdit;
             RunCommand(p, int(Row::LongPipe));
             RunPipeEditFrame(p);
         },
         press(Row::LongPipe, State::PipeCalc), false, {}, false},
        {"a dropped file", loaded(three),
         [&](Program& p) {
             DropObjectFile(p, other.c_str());
             return true;
         },
         false, {}, false},
        {"undo (Ctrl+Z)",
         [&](Program& p) {
             loaded(three)(p);
             RunCommand(p, int(Row::DoTriangulate));
         },
         [](Program& p) { return UndoObjectChange(p); }},
        {"redo (Ctrl+Y)",
         [&](Program& p) {
             loaded(three)(p);
             RunCommand(p, int(Row::DoTriangulate));
             UndoObjectChange(p);
         },
         [](Program& p) { return RedoObjectChange(p); }},
        {"save obj.", loaded(three), [&](Program& p) { return SaveObjectIn(p, saveDir.c_str()); }, false,
         {saveDir + "/object.asc", saveDir + "/object.3ds"}, true,
         [&](Program& p) { SaveObjectIn(p, referenceDir.c_str()); },
         {referenceDir + "/object.asc", referenceDir + "/object.3ds"}},
        {"model 20 frame", loaded(three),
         [](Program& p) {
             RowOf(p.panel.buttons, Row::DrawModel).state = 20;
             RenderFrame(p);
             return true;
         },
         true, {}, false},
    };
    for (const Command& c : commands) {
        for (Source source : {Source::Pages, Source::PagesFromThere, Source::RuntimeHeap}) {
            const long made = Sweep(c, source);
            std::printf("%-30s %-22s %ld allocations\n", c.name, SourceName(source), made);
            if (HasFailure())
                return;
        }
    }
}

// A foreign file goes through the import child: the helper's arguments,
// the answer's arrays and their checks, the install. Every failure there, a
// single one or a lasting shortage, is "Memory fail." once with the object
// and its file image as they were.
TEST(FaultInjection, ForeignImportKeepsItsObjectWhenMemoryFails)
{
    TempFolder dir("fault-foreign");
    const std::string three = dir.Write("o.3ds", ThreeDsFile({{CubePoints(), CubeFaces()}}));
    const std::string obj = dir.Write("cube.obj", Bytes("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\n"
                                                       "v 1 1 1\nv 0 1 1\nf 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\n"));
    const std::string stl = dir.Write("tri.stl", Bytes("solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
                                                       "vertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n"));
    auto loaded = [](const std::string& path) {
        return [path](Program& p) {
            ASSERT_EQ(LoadStartupObject(p, path.c_str()), StartupLoad::Loaded);
            SetSmallObject(p);
        };
    };
    const Command commands[] = {
        {"start-up load of an OBJ file", [](Program&) {},
         [&](Program& p) { return LoadStartupObject(p, obj.c_str()) == StartupLoad::Loaded; }},
        {"merge (M) of an STL file", loaded(three),
         [&](Program& p) { return MergeOrReplaceFromPath(p, TakeAs::Merge, stl.c_str()); }},
        {"replace (N) by an OBJ file", loaded(three),
         [&](Program& p) { return MergeOrReplaceFromPath(p, TakeAs::Replace, obj.c_str()); }},
        {"cur object = file (an OBJ image)", loaded(obj), [](Program& p) { return BuildObjectFromFileImage(p); }},
    };
    for (const Command& c : commands) {
        for (Source source : {Source::Pages, Source::PagesFromThere, Source::RuntimeHeap, Source::RuntimeHeapFromThere}) {
            const long made = Sweep(c, source);
            std::printf("%-34s %-24s %ld allocations\n", c.name, SourceName(source), made);
            if (HasFailure())
                return;
        }
    }
}

// "Save as" in every format: the old files stay, or (.gltf) the buffer is
// whole and the document old.
TEST(FaultInjection, SaveAsKeepsTheOldFilesWhenMemoryFails)
{
    TempFolder dir("fault-save-as");
    const std::string three = dir.Write("o.3ds", ThreeDsFile({{CubePoints(), CubeFaces()}}));
    const std::string saveDir = (dir.path / "saves").string(), referenceDir = (dir.path / "reference").string();
    std::filesystem::create_directory(saveDir);
    std::filesystem::create_directory(referenceDir);
    for (const char* extension : {"stl", "ply", "obj", "off", "gltf", "glb", "3ds", "asc"}) {
        const std::string name = std::string("saved.") + extension;
        std::vector<std::string> files = {saveDir + "/" + name}, references = {referenceDir + "/" + name};
        // This format is checked as two files, the document and its buffer. The document stays at
        // index 0, the path handed to SaveAsPath below.
        if (std::string(extension) == "gltf") {
            files.push_back(saveDir + "/saved.bin");
            references.push_back(referenceDir + "/saved.bin");
        }
        // The helper is given names relative to its own folder, so the absolute path is cut back
        // first.
        for (const std::string& f : files)
            dir.Write(std::filesystem::relative(f, dir.path).string(), Bytes("old"));
        // The command holds a pointer into `name` and references to both lists, all of which live
        // until the end of this loop pass.
        const Command c{name.c_str(),
                        [&](Program& p) {
                            ASSERT_EQ(LoadStartupObject(p, three.c_str()), StartupLoad::Loaded);
                            SetSmallObject(p);
                        },
                        [&](Program& p) { return SaveAsPath(p, files[0].c_str(), MessageOwner::MainWindow); },
                        false,
                        files,
                        true,
                        [&](Program& p) { SaveAsPath(p, references[0].c_str(), MessageOwner::MainWindow); },
                        references};
        for (Source source : {Source::Pages, Source::RuntimeHeap}) {
            const long made = Sweep(c, source);
            std::printf("Save as %-22s %-14s %ld allocations\n", name.c_str(),
                        source == Source::Pages ? "pages" : "operator new", made);
            if (HasFailure())
                return;
        }
    }
}

// A RAW texture whose block cannot be had keeps the texture.
TEST(FaultInjection, RawTextureKeepsTheTextureWhenMemoryFails)
{
    TempFolder dir("fault-raw");
    const std::string raw = dir.Write("t.raw", std::vector<uint8_t>(kRawTextureBytes, 77));
    auto t = MakeTestProgram();
    Program& p = **t;
    // A copy made before any load, as the comparison after each failure needs the original texels.
    const std::vector<uint32_t> before(p.materials.Texture, p.materials.Texture + kMapTexels);
    // Has no end condition of its own: it stops at the first k whose fault is not met, or at the
    // limit asserted inside.
    for (long k = 0;; ++k) {
        ASSERT_LT(k, kMaxAllocationsPerCommand);
        t->script.errors.clear();
        ArmAllocationFault(k);
        bool ok = false;
        try {
            ok = LoadRawTextureFromPath(p, raw.c_str());
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc left the load";
        }
        // Has to be read before disarming, which clears the flag.
        const bool fired = AllocationFaultFired();
        ArmAllocationFault(-1);
        if (!fired) {
            EXPECT_TRUE(ok);
            break;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(t->script.errors.size(), 1u);
        EXPECT_EQ(std::memcmp(p.materials.Texture, before.data(), before.size() * 4), 0);
    }
}

} // namespace

// Foreign mesh files: detection, the small readers and the weld, the import
// child's limits and the parent's checks, and the doors that load them.
#include "io/file_image.h"
#include "io/import_child.h"
#include "io/object_loading.h"
#include "platform/child_process.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Binary STL with the given triangles (nine floats each) and extra trailing bytes.
std::vector<uint8_t> BinaryStl(const std::vector<std::array<float, 9>>& triangles, size_t trailing = 0,
                               const char* header = "binary")
{
    ChunkWriter w;
    for (size_t i = 0; i < 80; ++i)
        w.U8(i < std::strlen(header) ? uint8_t(header[i]) : 0);
    w.U32(uint32_t(triangles.size()));
    for (const auto& t : triangles) {
        for (int i = 0; i < 3; ++i)
            w.F32(0);
        for (float c : t)
            w.F32(c);
        w.U16(0);
    }
    for (size_t i = 0; i < trailing; ++i)
        w.U8('\n');
    return w.bytes;
}

// Binary little-endian PLY: float positions, uchar/int face lists.
std::vector<uint8_t> BinaryPly(const std::vector<Float3>& points, const std::vector<std::vector<int32_t>>& faces)
{
    const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(points.size())
                               + "\nproperty float x\nproperty float y\nproperty float z\nelement face "
                               + std::to_string(faces.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
    ChunkWriter w;
    w.bytes = Bytes(header);
    for (const Float3& p : points)
        w.F32(p.x).F32(p.y).F32(p.z);
    for (const auto& f : faces) {
        w.U8(uint8_t(f.size()));
        for (int32_t i : f)
            w.U32(uint32_t(i));
    }
    return w.bytes;
}

const char kCubeObj[] =
    "# a cube of quads, later ones with negative indices\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "vt 0 0\nvn 0 0 1\n"
    "o cube\nf 1/1/1 2/1/1 3/1/1 4/1/1\nf 5//1 6//1 7//1 8//1\n"
    "f -8 -7 -3 -4\nf -7 -6 -2 -3\nf -6 -5 -1 -2\nf -5 -8 -4 -1\n"
    "l 1 2\np 3\n";

ImportedMesh Import(const std::vector<uint8_t>& image, const std::string& path, ImportResult expect,
                    LoadFault fault = LoadFault::None)
{
    ForeignFormat format;
    EXPECT_EQ(KindOfImage(image, path, format), FileKind::Foreign) << path;
    ImportRequest r;
    r.image = image;
    r.format = format;
    r.path = path.c_str();
    r.limits = DefaultImportLimits(image.size());
    ImportedMesh m;
    const ImportOutcome outcome = ImportIsolated(r, m);
    EXPECT_EQ(outcome.result, expect) << path;
    EXPECT_EQ(outcome.fault, fault) << path << ": " << LoadFaultText(outcome.fault);
    return m;
}

TEST(ForeignFormats, DetectionByContentThenExtensionElseAsc)
{
    struct Case {
        std::vector<uint8_t> image;
        const char* path;
        FileKind kind;
        ForeignFormat format;
    } cases[] = {
        {Bytes("MM\x10\x00\x00\x00"), "x.obj", FileKind::ThreeDS, ForeignFormat::None},
        {Bytes("glTF\x02\x00\x00\x00"), "x.asc", FileKind::Foreign, ForeignFormat::Scene},
        {Bytes("ply\r\nformat ascii 1.0\r\n"), "x", FileKind::Foreign, ForeignFormat::Ply},
        {Bytes("OFF\n3 1 0\n"), "x.asc", FileKind::Foreign, ForeignFormat::Off},
        {Bytes("COFF 3 1 0\n"), "x", FileKind::Foreign, ForeignFormat::Off},
        {Bytes("OFFICE notes"), "x", FileKind::Asc, ForeignFormat::None},
        {Bytes("  SOLID x\n FACET NORMAL 0 0 1\n"), "x", FileKind::Foreign, ForeignFormat::Stl},
        {Bytes("solid x\nendsolid x\n"), "x.stl", FileKind::Asc, ForeignFormat::None},
        {BinaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, 0, "solid trap"), "x", FileKind::Foreign, ForeignFormat::Stl},
        {BinaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, 1), "x", FileKind::Foreign, ForeignFormat::Stl},
        {BinaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, 50), "x.stl", FileKind::Asc, ForeignFormat::None},
        {Bytes("v 0 0 0\n"), "dir.d/X.OBJ", FileKind::Foreign, ForeignFormat::Obj},
        {Bytes("{}"), "scene.GLTF", FileKind::Foreign, ForeignFormat::Scene},
        {Bytes("Tri-mesh, Vertices: 3"), "tri.asc", FileKind::Asc, ForeignFormat::None},
        {Bytes("Tri-mesh, Vertices: 3"), "obj.d/tri", FileKind::Asc, ForeignFormat::None},
        {Bytes("Tri-mesh, Vertices: 3"), "tri.3ds", FileKind::Asc, ForeignFormat::None},
    };
    for (const Case& c : cases) {
        ForeignFormat format;
        EXPECT_EQ(KindOfImage(c.image, c.path, format), c.kind) << c.path;
        EXPECT_EQ(format, c.format) << c.path;
    }
}

// Fans, dropped points, lines and repeated corners, and the weld (which only
// keeps vertices that faces use), format by format; files of points alone.
TEST(ForeignFormats, ReadersFanDropAndWeld)
{
    TempFolder dir("foreign-readers");
    const std::vector<Float3> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-0.f, 0, 0}, {5, 5, 5}};
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        size_t vertices, faces;
    } cases[] = {
        {"cube.obj", Bytes(kCubeObj), 8, 12},
        {"degenerate.obj", Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 0\nv 9 9 9\nf 1 1 3\nf 1 2 3 # c\nf 4 2 3\n"), 3, 2},
        {"later.obj", Bytes("f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"), 3, 1},
        {"upper.stl", Bytes("SOLID s\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 0 0 0\nVERTEX 1 0 0\nVERTEX 0 1 0\n"
                            "ENDLOOP\nENDFACET\nfacet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\n"
                            "vertex 0 1 0\nendloop\nendfacet\nENDSOLID s\n"), 4, 2},
        {"trailing.stl", BinaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {-0.f, 0, 0, 0, 1, 0, 1, 1, 0}}, 1), 4, 2},
        {"zero-area.stl", BinaryStl({{0, 0, 0, 0, 0, 0, 0, 1, 0}}), 2, 1},
        {"quads.ply", BinaryPly(square, {{0, 1, 2, 3}, {4, 1, 2}, {0, 0, 1}, {1, 2}}), 4, 3},
        {"ascii.ply", Bytes("ply\rformat ascii 1.0\rcomment cr only\relement vertex 4\rproperty double x\r"
                            "property double y\rproperty double z\rproperty uchar red\relement face 1\r"
                            "property list uint8 int32 vertex_index\relement extra 1\rproperty float q\rend_header\r"
                            "0 0 0 255\r1 0 0 0\r1 1 0 0\r0 1 0 0\r4 0 1 2 3\r"), 4, 2},
        {"big-endian.ply", Bytes(std::string("ply\nformat binary_big_endian 1.0\nelement vertex 3\nproperty float x\n"
                                             "property float y\nproperty float z\nelement face 1\n"
                                             "property list uchar ushort vertex_indices\nend_header\n")
                                 + std::string("\0\0\0\0\0\0\0\0\0\0\0\0"
                                               "\x3f\x80\0\0\0\0\0\0\0\0\0\0"
                                               "\0\0\0\0\x3f\x80\0\0\0\0\0\0"
                                               "\x03\0\0\0\x01\0\x02", 36 + 7)), 3, 1},
        {"comments.off", Bytes("OFF\n# counts next\n4 2 0\n0 0 0 # inline\n1 0 0\n1 1 0\n\n0 1 0\n"
                               "4 0 1 2 3 255 0 0 255\n2 0 1\n"), 4, 2},
        // Vertices and nothing that makes a face: a point object, welded.
        {"no-faces.ply", BinaryPly(square, {}), 5, 0},
        {"points.ply", BinaryPly(square, {{0}, {1, 2}}), 5, 0},
        {"lines.obj", Bytes("v 0 0 0\nv 1 0 0\nl 1 2\nv 0 0 0\n"), 2, 0},
        {"cloud.xyz", Bytes("# scan\n0 0 0\n1 0 0 255 0 0\n\n1 1 0 0.5 0.5 0.5\n"), 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportedMesh m = Import(c.image, (dir.path / c.name).string(), ImportResult::Done);
        EXPECT_EQ(m.vertices.size(), c.vertices);
        EXPECT_EQ(m.faces.size(), c.faces);
    }
}

// Truncated, lying and huge-count files of every format: the read error with
// its reason, quickly.
TEST(ForeignFormats, BadFilesAreRejected)
{
    TempFolder dir("foreign-bad");
    const std::vector<Float3> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto truncatedPly = BinaryPly(tri, {{0, 1, 2}});
    truncatedPly.resize(truncatedPly.size() - 3);
    auto hugePly = Bytes("ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty float x\n"
                         "property float y\nproperty float z\nelement face 1\nproperty list uchar int v\nend_header\n");
    auto lyingStl = BinaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}});
    lyingStl[80] = 0xFF;                        // more facets than the file holds (and not the size rule)
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using F = LoadFault;
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        LoadFault fault;
    } cases[] = {
        {"truncated.ply", truncatedPly, F::Truncated},
        {"huge.ply", hugePly, F::CountBeyondFile},
        {"index.ply", BinaryPly(tri, {{0, 1, 3}}), F::IndexOutOfRange},
        {"nan.ply", BinaryPly({{0, 0, 0}, {nan, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}), F::NotFinite},
        {"format.ply", Bytes("ply\nformat binary_middle_endian 1.0\nend_header\n"), F::BadHeader},
        {"inf.stl", BinaryStl({{0, 0, 0, INFINITY, 0, 0, 0, 1, 0}}), F::NotFinite},
        {"cut.stl", Bytes("solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0"), F::Truncated},
        {"word.stl", Bytes("solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 zero\nendfacet\n"), F::BadNumber},
        {"huge.off", Bytes("OFF\n2000000000 2000000000 0\n0 0 0\n"), F::CountBeyondFile},
        {"index.off", Bytes("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"), F::IndexOutOfRange},
        {"short.off", Bytes("OFF\n3 1 0\n0 0 0\n1 0 0\n"), F::CountBeyondFile},
        {"no-face-line.off", Bytes("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n"), F::Truncated},
        {"index.obj", Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n"), F::IndexOutOfRange},
        {"zero.obj", Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"), F::BadNumber},
        {"behind.obj", Bytes("v 0 0 0\nf -1 -2 -3\n"), F::IndexOutOfRange},
        {"empty.gltf", Bytes("{\"asset\":{\"version\":\"2.0\"}}"), F::SceneRefused},
        {"garbage.glb", Bytes("glTF\x02\x00\x00\x00\xff\xff\xff\xff"), F::SceneRefused},
        {"missing-bin.gltf", Bytes("{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"uri\":\"nothing.bin\",\"byteLength\":36}],"
                                   "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"accessors\":[{\"bufferView\":0,"
                                   "\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}],\"meshes\":[{\"primitives\":"
                                   "[{\"attributes\":{\"POSITION\":0}}]}],\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}]}"),
         F::ReferenceMissing},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path / c.name).string();
        std::vector<uint8_t> image = c.image;
        ForeignFormat format;
        if (KindOfImage(image, path, format) != FileKind::Foreign)
            continue;       // read as ASC, which rejects it on its own
        Import(image, path, ImportResult::Rejected, c.fault);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(ImportChild, CrashesHangsLimitsAndLiesGiveTheReadErrorWithinSeconds)
{
    using R = ImportResult;
    using F = LoadFault;
    struct Case {
        const char* what;
        const char* hook;
        ImportResult result;
        LoadFault fault;
    } cases[] = {
        {"honest", "honest", R::Done, F::None},
        {"segmentation fault", "crash", R::Rejected, F::ImporterCrashed},
        {"abort", "abort", R::Rejected, F::ImporterCrashed},
        {"sleeps for ever", "sleep", R::OverLimits, F::OutOfTime},
        {"spins for ever", "spin", R::OverLimits, F::OutOfProcessorTime},
        {"fewer bytes than announced", "short", R::Rejected, F::BrokenAnswer},
        {"more bytes than announced", "long", R::Rejected, F::BrokenAnswer},
        {"a count beyond the mesh store", "huge", R::Rejected, F::TooManyElements},
        {"a negative count", "negative", R::Rejected, F::BrokenAnswer},
        {"an index past the vertices", "index", R::Rejected, F::IndexOutOfRange},
        {"a negative index", "negative-index", R::Rejected, F::IndexOutOfRange},
        {"a NaN coordinate", "nan", R::Rejected, F::NotFinite},
        {"points and no face", "no-face", R::Done, F::None},
        {"no points or faces", "empty", R::Rejected, F::NoFaces},
        {"no magic", "magic", R::Rejected, F::BrokenAnswer},
        {"a failing exit code", "exit", R::Rejected, F::BrokenAnswer},
        {"lingers after answering", "linger", R::OverLimits, F::OutOfTime},
        {"out of memory", "out-of-memory", R::OverLimits, F::OutOfMemory},
        {"texture coordinates of another object", "look-count", R::Rejected, F::BrokenAnswer},
        {"a NaN texture coordinate", "look-nan", R::Rejected, F::BrokenAnswer},
    };
    const std::vector<uint8_t> image = Bytes("v 0 0 0\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportRequest r;
        r.image = image;
        r.format = ForeignFormat::Obj;
        r.path = c.hook;
        r.limits = {uint64_t(256) << 20, 1, 2500};
        ImportedMesh m;
        const auto start = std::chrono::steady_clock::now();
        const ImportOutcome outcome = ImportIsolated(r, m, QUARVEL_IMPORT_HOOKS);
        EXPECT_EQ(outcome.result, c.result);
        // On a loaded machine the processor second may come only after the wall limit.
        const bool slowSpin = c.fault == F::OutOfProcessorTime && outcome.fault == F::OutOfTime;
        EXPECT_TRUE(outcome.fault == c.fault || slowSpin) << LoadFaultText(outcome.fault);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        EXPECT_EQ(m.vertices.size(), c.result == ImportResult::Done ? 3u : 0u);
    }
}

// A PLY the scene importer crashes on when told it is GLB (found by the
// import fuzzer): the crash stays in the child. (Through the doors this file
// goes to the PLY reader of our own, which refuses it.)
const uint8_t kSceneImporterCrash[] = {
      0x70, 0x6c, 0x79, 0x0d, 0x0a, 0x66, 0x6f, 0x72, 0x6d, 0x61, 0x74, 0x20,
      0x62, 0x69, 0x6e, 0x61, 0x72, 0x79, 0x5f, 0x6c, 0x69, 0x74, 0x74, 0x6c,
      0x65, 0x5f, 0x65, 0x6e, 0x64, 0x69, 0x61, 0x6e, 0x20, 0x31, 0x2e, 0x30,
      0x0d, 0x0a, 0x63, 0x6f, 0x6d, 0x6d, 0x65, 0x6e, 0x74, 0x20, 0xb1, 0xb1,
      0xb1, 0xb1, 0xb1, 0x6e, 0x64, 0x69, 0x61, 0x6e, 0x20, 0x31, 0x2e, 0x30,
      0x0d, 0x0a, 0x63, 0x6f, 0x6d, 0x6d, 0x65, 0x6e, 0x74, 0x20, 0xb1, 0xb1,
      0x65, 0x5f, 0x65, 0x6e, 0x64, 0x69, 0x61, 0x6e, 0x20, 0x31, 0x2e, 0x30,
      0x0d, 0x0a, 0x63, 0x6f, 0x6d, 0x6d, 0x65, 0x6e, 0x74, 0x20, 0xb1, 0xb1,
      0xb1, 0xb1, 0xb1, 0xb1, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x6e, 0x64,
      0x69, 0x61, 0x6e, 0x20, 0x30, 0x2e, 0x30, 0x0d, 0x0a, 0x63, 0x6f, 0x6d,
      0x6d, 0x65, 0x6e, 0x74, 0x20, 0xb1, 0xb1, 0xf1, 0xb1, 0xb1, 0xc9, 0xff,
      0xff, 0xff, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0x25, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0x6e, 0x64, 0x69, 0x61, 0x6e, 0x20, 0x30, 0x00, 0x80,
      0x3f, 0x00, 0x00, 0x00, 0x00, 0xff, 0xfb, 0x59, 0x00, 0x75, 0x73, 0x65,
      0x6d, 0x74, 0x6c, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x77,
      0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x02,
      0x00, 0x03, 0x00
};

TEST(ImportChild, ACrashInsideTheSceneImporterIsContained)
{
    ImportRequest r;
    r.image = kSceneImporterCrash;
    r.format = ForeignFormat::Scene;
    r.path = "crash.glb";
    r.limits = DefaultImportLimits(sizeof kSceneImporterCrash);
    ImportedMesh m;
    const ImportOutcome outcome = ImportIsolated(r, m);
    EXPECT_EQ(outcome.result, ImportResult::Rejected);
    EXPECT_EQ(outcome.fault, LoadFault::ImporterCrashed);
    ForeignFormat format;
    EXPECT_EQ(KindOfImage(std::span<const uint8_t>(kSceneImporterCrash), "crash.glb", format), FileKind::Foreign);
    EXPECT_EQ(format, ForeignFormat::Ply);
}

// The helper for our own formats hands a scene to the one with the general
// importer. Without it, or with one that cannot start (as when its library
// is missing or broken: the dynamic linker ends it with 127 before main), a
// scene is refused with the program's own reason; our formats still import.
TEST(ImportChild, ASceneHelperMissingOrBrokenIsRefusedAsSuch)
{
    const std::string helper = ProgramBesideThisOne("quarvel-import");
    ASSERT_FALSE(helper.empty());
    struct Case {
        const char* what;
        const char* scene;      // the scene helper's bytes; null: none
    } cases[] = {
        {"no scene helper", nullptr},
        {"not a program", "\x7f" "ELF garbage"},
        {"its library broken", "#!/bin/sh\necho 'error while loading shared libraries: libassimp.so.5' >&2\nexit 127\n"},
    };
    const std::vector<uint8_t> obj = Bytes("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::vector<uint8_t> glb = Bytes("glTF\x02\x00\x00\x00");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("scene-helper");
        const std::filesystem::path copy = folder.path / "quarvel-import";
        std::filesystem::copy_file(helper, copy);
        if (c.scene) {
            const std::string scene = folder.Write("quarvel-import-scene", Bytes(c.scene));
            std::filesystem::permissions(scene, std::filesystem::perms::owner_all);
        }
        for (const bool isScene : {true, false}) {
            ImportRequest r;
            r.image = isScene ? glb : obj;
            r.format = isScene ? ForeignFormat::Scene : ForeignFormat::Obj;
            r.path = isScene ? "x.glb" : "x.obj";
            r.limits = DefaultImportLimits(r.image.size());
            ImportedMesh m;
            const ImportOutcome outcome = ImportIsolated(r, m, copy.c_str());
            EXPECT_EQ(outcome.result, isScene ? ImportResult::Rejected : ImportResult::Done);
            EXPECT_EQ(outcome.fault, isScene ? LoadFault::HelperMissing : LoadFault::None)
                << LoadFaultText(outcome.fault);
            EXPECT_EQ(m.vertices.size(), isScene ? 0u : 3u);
        }
    }
}

// Unbounded allocation stops at the address-space limit (or, where a
// sanitizer's allocator hides it, at the time limit).
TEST(ImportChild, UnboundedAllocationEndsInTheChild)
{
    const std::vector<uint8_t> image = Bytes("v 0 0 0\n");
    ImportRequest r;
    r.image = image;
    r.format = ForeignFormat::Obj;
    r.path = "allocate";
    r.limits = {uint64_t(256) << 20, 2, 4000};
    ImportedMesh m;
    EXPECT_NE(ImportIsolated(r, m, QUARVEL_IMPORT_HOOKS).result, ImportResult::Done);
    EXPECT_TRUE(m.vertices.empty());
}

// The processes whose command line holds `token`.
std::vector<int> ProcessesNaming(const std::string& token)
{
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::FILE* f = std::fopen((entry.path() / "cmdline").c_str(), "rb");
        if (!f)
            continue;
        std::string line(4096, '\0');
        line.resize(std::fread(line.data(), 1, line.size(), f));
        std::fclose(f);
        if (line.find(token) != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

// A parent killed while its import child works (here: a child that never
// answers) takes the child with it at once.
TEST(ImportChild, DiesWithItsParent)
{
    TempFolder dir("import-orphan");
    const std::string path = (dir.path / "sleep").string();      // the helper's hook: it sleeps for ever
    const std::vector<uint8_t> image = Bytes("v 0 0 0\n");
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        ImportRequest r;
        r.image = image;
        r.format = ForeignFormat::Obj;
        r.path = path.c_str();
        r.limits = {uint64_t(256) << 20, 60, 60000};
        ImportedMesh m;
        ImportIsolated(r, m, QUARVEL_IMPORT_HOOKS);
        _exit(0);
    }
    const auto start = std::chrono::steady_clock::now();
    while (ProcessesNaming(path).empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(ProcessesNaming(path).empty()) << "the child never started";
    kill(parent, SIGKILL);
    int status = 0;
    waitpid(parent, &status, 0);
    const auto killed = std::chrono::steady_clock::now();
    while (!ProcessesNaming(path).empty() && std::chrono::steady_clock::now() - killed < std::chrono::seconds(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ProcessesNaming(path).empty()) << "the import child outlived its parent by a second";
}

// A file of 64 MiB whose pages but the first are zeros, as a sparse file
// reads, is imported with the limits of the 4 KiB that hold data; the same
// size of data gets the limits of its size.
TEST(ImportChild, LimitsFollowTheBytesThatHoldData)
{
    constexpr size_t kBytes = size_t(64) << 20;
    std::vector<uint8_t> sparse(kBytes, 0), dense(kBytes, ' ');
    std::memcpy(sparse.data(), "v 0 0 0\n", 8);
    const std::string path = "limits";       // the helper's hook that answers with its limits
    for (const auto& [image, dataBytes] : {std::pair{&sparse, size_t(4096)}, std::pair{&dense, kBytes}}) {
        SCOPED_TRACE(dataBytes);
        const ObjectImage source{*image, FileKind::Foreign, ForeignFormat::Obj, path.c_str(), QUARVEL_IMPORT_HOOKS};
        auto t = MakeTestProgram();
        Mesh staging;
        ASSERT_EQ(BuildObjectFromImage(source, staging, *(*t)->platform), ObjectBuild::Done);
        const ImportLimits wanted = DefaultImportLimits(dataBytes);
        EXPECT_EQ(staging.Vertices[0].x, float(wanted.addressSpaceBytes >> 20));
        EXPECT_EQ(staging.Vertices[0].y, float(wanted.cpuSeconds));
        ReleaseMesh(staging, *(*t)->platform, MeshArrays::All);
    }
    EXPECT_LT(DefaultImportLimits(4096).cpuSeconds, DefaultImportLimits(kBytes).cpuSeconds);
}

// Every door keeps the current object on a bad foreign file and takes a good one.
TEST(ForeignDoors, StartupMergeReplaceAndFileRebuild)
{
    TempFolder dir("foreign-doors");
    const std::string obj = dir.Write("cube.obj", Bytes(kCubeObj));
    const std::string stl = dir.Write("two.STL", BinaryStl({{0, 0, 0, 4, 0, 0, 0, 4, 0}, {4, 0, 0, 4, 4, 0, 0, 4, 0}}));
    const std::string asc = dir.Write("tri.asc", Bytes("Tri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n"
                                                      "Vertex 0:  X:0 Y:0 Z:0\r\nVertex 1:  X:4 Y:0 Z:0\r\n"
                                                      "Vertex 2:  X:4 Y:2 Z:0\r\nFace list:\r\n"
                                                      "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n"));
    auto badPly = BinaryPly({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 9}});
    const std::string bad = dir.Write("bad.ply", badPly);

    auto t = MakeTestProgram();
    Program& p = **t;
    EXPECT_EQ(LoadStartupObject(p, bad.c_str()), StartupLoad::Failed);
    ASSERT_EQ(t->script.errors.size(), 1u);
    EXPECT_EQ(t->script.errors[0], "Not an 3d object file or read error.");
    t->script.errors.clear();

    t->script.dialogAnswers = {obj};
    ASSERT_EQ(LoadStartupObject(p, nullptr), StartupLoad::Loaded);
    EXPECT_EQ(p.mesh.VertexCount, 8);
    EXPECT_EQ(p.mesh.FaceCount, 12);
    EXPECT_EQ(p.file.Kind, FileKind::Foreign);

    MergeOrReplaceFromPath(p, TakeAs::Merge, stl.c_str());       // M: the STL after the cube
    EXPECT_EQ(p.mesh.VertexCount, 12);
    EXPECT_EQ(p.mesh.FaceCount, 14);
    EXPECT_EQ(p.mesh.MergedVertexCount, 4);

    const auto vertices = std::vector<Float3>(p.mesh.Vertices, p.mesh.Vertices + p.mesh.VertexCount);
    for (TakeAs take : {TakeAs::Merge, TakeAs::Replace}) {
        EXPECT_FALSE(MergeOrReplaceFromPath(p, take, bad.c_str()));
        EXPECT_EQ(p.mesh.VertexCount, 12);
        EXPECT_EQ(std::memcmp(p.mesh.Vertices, vertices.data(), vertices.size() * sizeof(Float3)), 0);
    }
    EXPECT_EQ(t->script.errors.size(), 2u);

    t->script.dialogAnswers = {asc};                    // N takes ASC files now
    MergeOrReplaceObject(p, TakeAs::Replace);
    EXPECT_EQ(p.mesh.VertexCount, 3);
    EXPECT_EQ(p.file.Kind, FileKind::Asc);
    t->script.dialogAnswers = {asc};                    // and so does M
    MergeOrReplaceObject(p, TakeAs::Merge);
    EXPECT_EQ(p.mesh.VertexCount, 6);

    // "file" parses the kept foreign image again, from memory: the object
    // equals a start-up load of the file, which is gone by then.
    auto fresh = MakeTestProgram();
    ASSERT_EQ(LoadStartupObject(**fresh, stl.c_str()), StartupLoad::Loaded);
    const auto before = std::vector<Float3>((*fresh)->mesh.Vertices, (*fresh)->mesh.Vertices + (*fresh)->mesh.VertexCount);
    ASSERT_TRUE(MergeOrReplaceFromPath(p, TakeAs::Replace, stl.c_str()));
    std::filesystem::remove(stl);
    ASSERT_TRUE(BuildObjectFromFileImage(p));
    ASSERT_EQ(p.mesh.VertexCount, 4);
    EXPECT_EQ(std::memcmp(p.mesh.Vertices, before.data(), before.size() * sizeof(Float3)), 0);
}

// A glTF whose buffer leads out of its folder or to something that is not a
// file: the read error with the reason and the name, the object kept; the
// good one (a blank in its buffer's name) loads.
TEST(ForeignDoors, HostileReferencesKeepTheObjectAndSayWhy)
{
    TempFolder dir("foreign-hostile");
    const std::string cube = dir.Write("cube.obj", Bytes(kCubeObj));
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_EQ(LoadStartupObject(p, cube.c_str()), StartupLoad::Loaded);
    const auto vertices = std::vector<Float3>(p.mesh.Vertices, p.mesh.Vertices + p.mesh.VertexCount);
    for (const HostileReference& c : WriteHostileReferences(dir.path)) {
        SCOPED_TRACE(c.file);
        if (c.reason.empty())
            continue;
        t->script.errors.clear();
        t->script.errorDetails.clear();
        for (TakeAs take : {TakeAs::Merge, TakeAs::Replace})
            EXPECT_FALSE(MergeOrReplaceFromPath(p, take, c.file.c_str()));
        ASSERT_EQ(p.mesh.VertexCount, int32_t(vertices.size()));
        EXPECT_EQ(std::memcmp(p.mesh.Vertices, vertices.data(), vertices.size() * sizeof(Float3)), 0);
        ASSERT_EQ(t->script.errors.size(), 2u);
        EXPECT_EQ(t->script.errors[0], "Not an 3d object file or read error.");
        EXPECT_EQ(t->script.errorDetails[0], c.file + ": " + c.reason);
    }
    ASSERT_TRUE(MergeOrReplaceFromPath(p, TakeAs::Replace, (dir.path / "model" / "good.gltf").c_str()));
    EXPECT_EQ(p.mesh.FaceCount, 1);
}

// The fork while the pool's workers are parked, as the program does it
// (run under ThreadSanitizer too).
TEST(ForeignDoorsThreaded, LoadsAfterTheWorkersRan)
{
    TempFolder dir("foreign-threaded");
    const std::string obj = dir.Write("cube.obj", Bytes(kCubeObj));
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, CubePoints(), CubeFaces());          // the rebuild runs on the workers
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(MergeOrReplaceFromPath(p, TakeAs::Replace, obj.c_str()));
        EXPECT_EQ(p.mesh.FaceCount, 12);
    }
}

} // namespace

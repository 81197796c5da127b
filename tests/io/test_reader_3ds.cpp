// The 3DS passes on small chunk trees built here.
#include "io/reader_3ds.h"
#include "test_io_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Parsed {
    bool counted = false, parsed = false;
    ObjectTotals totals, written;
    std::vector<Float3> vertices;
    std::vector<Face> faces;
};

// Both passes, the parse into arrays of exactly the counted sizes.
Parsed ReadBoth(const std::vector<uint8_t>& image)
{
    Parsed r;
    r.counted = Count3dsObject(image, r.totals).ok();
    if (!r.counted)
        return r;
    r.vertices.resize(size_t(r.totals.vertices) + 1);
    r.faces.resize(size_t(r.totals.faces) + 1);
    r.parsed = Parse3dsObject(image, r.vertices.data(), r.totals.vertices, r.faces.data(), r.totals.faces, r.written).ok();
    r.vertices.pop_back();
    r.faces.pop_back();
    return r;
}

void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

TEST(Reader3ds, MergesMeshObjectsWithBaseOffsets)
{
    const auto image = ThreeDsFile({{CubePoints(), CubeFaces()}, {OctahedronPoints(), OctahedronFaces()}});
    const Parsed r = ReadBoth(image);
    ASSERT_TRUE(r.counted && r.parsed);
    EXPECT_EQ(r.totals.vertices, 14);
    EXPECT_EQ(r.totals.faces, 20);
    EXPECT_EQ(r.written.vertices, 14);
    EXPECT_EQ(r.written.faces, 20);
    // The second object's points follow the first's, bit for bit, and its
    // first face (0, 2, 4) now names 8, 10, 12.
    EXPECT_EQ(r.vertices[8].x, 1.f);
    EXPECT_EQ(r.vertices[13].z, -1.f);
    EXPECT_EQ(r.faces[12].i0, 8);
    EXPECT_EQ(r.faces[12].i1, 10);
    EXPECT_EQ(r.faces[12].i2, 12);
    EXPECT_EQ(r.faces[0].i1, 2);
}

// Indices are local to their object: one that names a point of another
// object is as wrong as one past the end of the file.
TEST(Reader3ds, FaceIndicesMustStayInsideTheirObject)
{
    auto faces = OctahedronFaces();
    faces[7].i2 = 6;
    ObjectTotals t;
    EXPECT_FALSE(Count3dsObject(ThreeDsFile({{CubePoints(), CubeFaces()}, {OctahedronPoints(), faces}}), t));
    faces[7].i2 = 5;
    EXPECT_TRUE(Count3dsObject(ThreeDsFile({{CubePoints(), CubeFaces()}, {OctahedronPoints(), faces}}), t));
}

TEST(Reader3ds, MainChunkLengthMustEqualTheFileSize)
{
    auto image = ThreeDsFile({{CubePoints(), CubeFaces()}});
    ObjectTotals t;
    ASSERT_TRUE(Count3dsObject(image, t));
    for (int64_t delta : {-1, 1}) {
        auto bad = image;
        SetU32(bad, 2, uint32_t(int64_t(bad.size()) + delta));
        EXPECT_FALSE(Count3dsObject(bad, t)) << "length off by " << delta;
    }
    auto notMain = image;
    notMain[0] = 0x4C;
    EXPECT_FALSE(Count3dsObject(notMain, t));
    EXPECT_FALSE(Count3dsObject(std::vector<uint8_t>{0x4D, 0x4D, 6, 0}, t));
}

TEST(Reader3ds, SkipsNestedChunksKeyframerAndUnknownChunks)
{
    ChunkWriter w;
    w.Begin(0x4D4D).Leaf(0x0002, 4).Begin(0x3D3D).Leaf(0x3D3E, 4).Leaf(0xAFFF, 40, 0x40);
    w.Begin(0x4000).Text("box").Begin(0x4100);
    w.Leaf(0x4160, 48).Points(CubePoints()).Leaf(0x4111, 16).Leaf(0x4140, 66);
    // Material group and smoothing groups nested in the face list; the
    // material group's payload holds bytes that look like an object chunk.
    w.BeginFaces(CubeFaces());
    w.Begin(0x4130).U16(0x4000).U32(6).U8(0).End();
    w.Leaf(0x4150, 48).End();
    w.Leaf(0x4165, 2).End().Leaf(0x4010, 2).End();
    w.Begin(0x4000).Text("camera").Leaf(0x4700, 32).End();
    w.End();
    w.Begin(0xB000).Begin(0xB002).Leaf(0xB010, 20).End().End();
    w.Leaf(0x1234, 3);
    w.End();
    const Parsed r = ReadBoth(w.bytes);
    ASSERT_TRUE(r.counted && r.parsed);
    EXPECT_EQ(r.totals.vertices, 8);
    EXPECT_EQ(r.totals.faces, 12);
    EXPECT_EQ(r.faces[11].i2, 7);
}

TEST(Reader3ds, ObjectsWithoutMeshPointsOrFacesAddWhatTheyHave)
{
    ChunkWriter w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    w.Begin(0x4000).Text("light").Leaf(0x4600, 12).End();                         // no mesh: nothing
    w.Begin(0x4000).Text("empty").Begin(0x4100).Leaf(0x4160, 48).End().End();      // no point list: nothing
    w.Begin(0x4000).Text("dots").Begin(0x4100).Points(OctahedronPoints()).End().End();  // points only
    // Faces before points: the search for the point list skips them, and no
    // face list follows the points, so only the points count.
    w.Begin(0x4000).Text("swapped").Begin(0x4100).BeginFaces({{0, 1, 2}}).End().Points(CubePoints()).End().End();
    w.MeshObject("cube", CubePoints(), CubeFaces());
    w.End().End();
    const Parsed r = ReadBoth(w.bytes);
    ASSERT_TRUE(r.counted && r.parsed);
    EXPECT_EQ(r.totals.vertices, 6 + 8 + 8);
    EXPECT_EQ(r.totals.faces, 12);
    EXPECT_EQ(r.faces[0].i0, 14);   // the cube's faces come after 14 earlier points

    // An editor chunk without any mesh is an empty object; a file without an
    // editor chunk is not an object file.
    ChunkWriter lights;
    lights.Begin(0x4D4D).Begin(0x3D3D).Begin(0x4000).Text("lamp").Leaf(0x4600, 12).End().End().End();
    const Parsed empty = ReadBoth(lights.bytes);
    ASSERT_TRUE(empty.counted && empty.parsed);
    EXPECT_EQ(empty.totals.vertices, 0);
    EXPECT_EQ(empty.totals.faces, 0);
    ChunkWriter noEditor;
    noEditor.Begin(0x4D4D).Leaf(0x0002, 4).Leaf(0xB000, 12).End();
    ObjectTotals t;
    EXPECT_FALSE(Count3dsObject(noEditor.bytes, t));
}

TEST(Reader3ds, ReadsObjectsOfSixtyFiveThousandFiveHundredThirtyFiveFaces)
{
    std::vector<Float3> points;
    for (int i = 0; i < 65535; ++i)
        points.push_back({float(i % 256), float(i / 256), float(i % 7)});
    std::vector<Face> faces;
    for (int f = 0; f < 65535; ++f)
        faces.push_back({f, (f + 1) % 65535, (f + 300) % 65535});
    const auto image = ThreeDsFile({{points, faces}, {points, faces}});
    const Parsed r = ReadBoth(image);
    ASSERT_TRUE(r.counted && r.parsed);
    EXPECT_EQ(r.totals.vertices, 2 * 65535);
    EXPECT_EQ(r.totals.faces, 2 * 65535);
    EXPECT_EQ(r.faces[65534].i2, 299);
    EXPECT_EQ(r.faces[2 * 65535 - 1].i1, 65535);
    EXPECT_EQ(r.vertices[2 * 65535 - 1].y, 255.f);
}

// Readers of our own writer's files: inner chunk lengths of 0 mean "to the
// end of the enclosing chunk".
TEST(Reader3ds, ZeroInnerLengthsReachTheEnclosingEnd)
{
    ChunkWriter w;
    w.U16(0x4D4D).U32(0).U16(0x3D3D).U32(0).U16(0x4000).U32(0).U8(0).U16(0x4100).U32(0);
    w.U16(0x4110).U32(0).U16(3);
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        w.F32(v);
    w.U16(0x4120).U32(0).U16(1).U16(0).U16(1).U16(2).U16(0);
    SetU32(w.bytes, 2, uint32_t(w.bytes.size()));
    const Parsed r = ReadBoth(w.bytes);
    ASSERT_TRUE(r.counted && r.parsed);
    EXPECT_EQ(r.totals.vertices, 3);
    EXPECT_EQ(r.totals.faces, 1);
    EXPECT_EQ(r.faces[0].i2, 2);
}

TEST(Reader3ds, RejectsLyingOrBrokenFiles)
{
    const auto good = ThreeDsFile({{CubePoints(), CubeFaces()}});
    // Offsets in the good file: main 0, editor 6, object 12 ("obj\0" at 18),
    // mesh 22, point list 28 (count at 34, points at 36), face list 132
    // (count at 138, faces at 140).
    ASSERT_EQ(good[28], 0x10);
    ASSERT_EQ(good[132], 0x20);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        LoadFault fault;    // the reason both passes give
    };
    const Case cases[] = {
        {"face index equal to the point count", [](auto& b) { b[140] = 8; }, LoadFault::IndexOutOfRange},
        {"face index far out", [](auto& b) { b[145] = 0xFF; }, LoadFault::IndexOutOfRange},
        {"NaN coordinate", [&](auto& b) { std::memcpy(&b[40], &nan, 4); }, LoadFault::NotFinite},
        {"infinite coordinate", [&](auto& b) { std::memcpy(&b[36 + 7 * 12 + 8], &inf, 4); },
         LoadFault::NotFinite},
        {"point count beyond the chunk", [](auto& b) { b[34] = 9; }, LoadFault::CountBeyondFile},
        {"face count beyond the chunk", [](auto& b) { b[138] = 13; }, LoadFault::CountBeyondFile},
        {"point list longer than the mesh", [](auto& b) { SetU32(b, 30, 400); }, LoadFault::ChunkOutside},
        {"mesh longer than the object", [](auto& b) { b[24] += 1; }, LoadFault::ChunkOutside},
        {"object longer than the file", [](auto& b) { SetU32(b, 14, 0x10000); }, LoadFault::ChunkOutside},
        {"editor chunk missing", [](auto& b) { b[7] = 0x3E; }, LoadFault::ThreeDsUnreadable},
        {"object name without its zero", [](auto& b) {
             // The object holds nothing but its name, without the zero.
             b.resize(22);
             b[21] = 'x';
             SetU32(b, 14, 10);
             SetU32(b, 8, 16);
             SetU32(b, 2, 22);
         }, LoadFault::BadHeader},
        {"skipped chunk of length below its header", [](auto& b) { b[132] = 0x21; SetU32(b, 134, 5); },
         LoadFault::UnsizedChunk},
        {"trailing bytes shorter than a chunk header", [](auto& b) {
             b.insert(b.end(), {0, 0, 0});
             SetU32(b, 2, uint32_t(b.size()));
         }, LoadFault::Truncated},
    };
    for (const Case& c : cases) {
        auto bad = good;
        c.spoil(bad);
        ObjectTotals t{-5, -5};
        Float3 v[16];
        Face f[16];
        EXPECT_EQ(Count3dsObject(bad, t).fault, c.fault) << c.what;
        EXPECT_EQ(Parse3dsObject(bad, v, 16, f, 16, t).fault, c.fault) << c.what;
        EXPECT_EQ(t.vertices, -5) << c.what;
    }
}

// Every prefix of a file, with the main length patched to the prefix size,
// is either rejected by both passes or read in full by both, and the parse
// never writes past the counted totals (the arrays end exactly there).
TEST(Reader3ds, EveryTruncationIsRejectedOrReadConsistently)
{
    ChunkWriter w;
    w.Begin(0x4D4D).Begin(0x3D3D).MeshObject("a", CubePoints(), CubeFaces());
    w.Begin(0x4000).Text("b").Begin(0x4100).Points(OctahedronPoints()).BeginFaces(OctahedronFaces());
    w.Leaf(0x4150, 32).End().End().End().End().Leaf(0xB000, 10).End();
    const auto full = w.bytes;
    int accepted = 0;
    for (size_t n = 0; n <= full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + n);
        if (n >= 6)
            SetU32(cut, 2, uint32_t(n));
        ObjectTotals counted;
        if (!Count3dsObject(cut, counted))
            continue;
        ++accepted;
        std::vector<Float3> v(size_t(counted.vertices));
        std::vector<Face> f(size_t(counted.faces));
        ObjectTotals written;
        ASSERT_TRUE(Parse3dsObject(cut, v.data(), counted.vertices, f.data(), counted.faces, written)) << n;
        EXPECT_EQ(written.vertices, counted.vertices) << n;
        EXPECT_EQ(written.faces, counted.faces) << n;
        for (const Face& face : f)
            EXPECT_TRUE(face.i0 < counted.vertices && face.i1 < counted.vertices && face.i2 < counted.vertices) << n;
    }
    EXPECT_GE(accepted, 1);
}

TEST(Reader3ds, ParseRefusesArraysSmallerThanTheTotals)
{
    const auto image = ThreeDsFile({{CubePoints(), CubeFaces()}});
    Float3 v[8];
    Face f[12];
    ObjectTotals t;
    EXPECT_FALSE(Parse3dsObject(image, v, 7, f, 12, t));
    EXPECT_FALSE(Parse3dsObject(image, v, 8, f, 11, t));
    EXPECT_TRUE(Parse3dsObject(image, v, 8, f, 12, t));
}

} // namespace

// "object.asc" and "object.3ds": their bytes and their round trips through our readers.
#include "io/reader_3ds.h"
#include "io/reader_asc.h"
#include "io/writers.h"
#include "platform/files.h"
#include "shell/commands.h"
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <unordered_map>

namespace {

const std::vector<Float3> kTetraPositions = {{-1, -1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, -1}};
const std::vector<Face> kTetraFaces = {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}};

struct Built {
    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
};

std::vector<uint8_t> Asc(const std::vector<Float3>& v, const std::vector<Face>& f)
{
    Built b;
    OutputBlock block;
    if (!BuildAscText(v.data(), int32_t(v.size()), f.data(), int32_t(f.size()), b.platform, block))
        return {};
    std::vector<uint8_t> bytes(block.bytes, block.bytes + block.size);
    ReleaseOutputBlock(b.platform, block);
    return bytes;
}

std::vector<uint8_t> ThreeDs(const std::vector<Float3>& v, const std::vector<Face>& f)
{
    Built b;
    OutputBlock block;
    if (!Build3dsImage(v.data(), int32_t(v.size()), f.data(), int32_t(f.size()), b.platform, block))
        return {};
    std::vector<uint8_t> bytes(block.bytes, block.bytes + block.size);
    ReleaseOutputBlock(b.platform, block);
    return bytes;
}

std::string Field(float v)
{
    char buffer[64] = " ";
    char* end = FormatAscCoordinate(v, buffer + 1);
    return std::string(buffer, end);
}

TEST(Writers, CoordinateFields)
{
    struct Case {
        float value;
        const char* text;   // with the blank before it
    } cases[] = {
        {1.5f, " 1.5"},
        {-1.5f, "-1.5"},
        {-2.f, "-2.0"},
        {0.1f, " 0.100000"},
        {0.f, " 0.0"},
        {-0.f, "-0.0"},
        {123.25f, " 123.25"},
        {1e-7f, " 0.000000"},
        {0.999999f, " 0.999998"},      // the float just below, truncated
        {16777216.f, " 16777216.0"},
        {1e30f, " 1000000015047466219876688855040.0"},
        {std::numeric_limits<float>::max(), " 340282346638528859811704183484516925440.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Field(c.value), c.text) << c.value;
}

// The digits do not depend on the rounding mode: every step is exact.
TEST(Writers, CoordinateDigitsAreExactInAnyRoundingMode)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        uint32_t u = bits(rng);
        float v;
        std::memcpy(&v, &u, 4);
        if (!std::isfinite(v))
            continue;
        const std::string nearest = Field(v);
        std::fesetround(FE_TOWARDZERO);
        const std::string towardZero = Field(v);
        std::fesetround(FE_TONEAREST);
        ASSERT_EQ(nearest, towardZero) << "bits 0x" << std::hex << u;
    }
}

TEST(Writers, AscTextLayout)
{
    const std::vector<Float3> v = {{1.5f, -2.f, 0.f}, {0.1f, 10.f, -0.25f}};
    const std::vector<Face> f = {{0, 1, 1}};
    const std::string Z(1, '\0');
    const std::string expected =
        "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
        "Named Object: \"Object01\"\r\n"
        "Tri-mesh, Vertices:  2" + Z + " Faces:  1" + Z + " \r\n"
        "Vertex list: \r\n"
        "Vertex  0" + Z + ":  X:  1.5 Y: -2.0 Z:  0.0\r\n"
        "Vertex  1" + Z + ":  X:  0.100000 Y:  10.0 Z: -0.25\r\n"
        "Face list: \r\n"
        "Face 0" + Z + ":    A: 0" + Z + "  B:  1" + Z + " C: 1" + Z + "  AB:1 BC:1 CA:1  \r\n"
        "Material:\"r0g0b255a255\"\r\n";
    const auto text = Asc(v, f);
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
}

TEST(Writers, AscVertexSevenLine)
{
    std::vector<Float3> v(8, Float3{2.f, 3.f, 4.f});
    const auto text = Asc(v, {});
    const std::string s(text.begin(), text.end());
    const std::string line = std::string("Vertex  7") + '\0' + ":  X:  2.0 Y:  3.0 Z:  4.0\r\n";
    EXPECT_NE(s.find(line), std::string::npos);
}

TEST(Writers, TetrahedronIs121Bytes)
{
    const auto image = ThreeDs(kTetraPositions, kTetraFaces);
    ChunkWriter w;
    w.U16(0x4D4D).U32(121).U16(0x3D3D).U32(115).U16(0x4000).U32(109).U8(0).U16(0x4100).U32(102);
    w.U16(0x4110).U32(56).U16(4);
    for (const Float3& p : kTetraPositions)
        w.F32(p.x).F32(p.y).F32(p.z);
    w.U16(0x4120).U32(40).U16(4);
    for (const Face& f : kTetraFaces)
        w.U16(uint16_t(f.i0)).U16(uint16_t(f.i1)).U16(uint16_t(f.i2)).U16(0);
    EXPECT_EQ(image.size(), 121u);
    EXPECT_EQ(image, w.bytes);
}

// Walks the chunks by their lengths alone, as other programs' readers do:
// every container is tiled exactly by its children, every list is exactly
// its records. Returns the number of object chunks, or -1 with a trace.
int WalkChunksByLength(const std::vector<uint8_t>& image, size_t pos, size_t end, int depth)
{
    auto u16 = [&](size_t at) { return uint32_t(image[at] | image[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    int objects = 0;
    while (pos < end) {
        if (end - pos < 6) {
            ADD_FAILURE() << "a chunk header cut off at " << pos;
            return -1;
        }
        const uint32_t id = u16(pos), length = u32(pos + 2);
        if (length < 6 || length > end - pos) {
            ADD_FAILURE() << "chunk " << std::hex << id << std::dec << " at " << pos << " has length " << length
                          << " within " << end - pos;
            return -1;
        }
        const size_t chunkEnd = pos + length;
        size_t inner = pos + 6;
        int below = 0;
        switch (id) {
        case 0x4D4D: case 0x3D3D: case 0x4100: below = WalkChunksByLength(image, inner, chunkEnd, depth + 1); break;
        case 0x4000:
            while (inner < chunkEnd && image[inner] != 0)
                ++inner;
            below = WalkChunksByLength(image, inner + 1, chunkEnd, depth + 1);
            ++objects;
            break;
        case 0x4110: case 0x4120: {
            const size_t record = id == 0x4110 ? 12 : 8;
            EXPECT_EQ(length, 8 + record * u16(inner)) << "list " << std::hex << id << " at " << std::dec << pos;
            break;
        }
        default: ADD_FAILURE() << "unexpected chunk " << std::hex << id; return -1;
        }
        if (below < 0)
            return -1;
        objects += below;
        pos = chunkEnd;
    }
    return objects;
}

TEST(Writers, ChunkLengthsWalkToTheEndOfTheFile)
{
    struct Case {
        const char* name;
        int vertices, faces;
        bool split;     // into several objects of at most 65,535
    } cases[] = {{"tetrahedron", 4, 4, false}, {"no faces", 3, 0, false}, {"empty", 0, 0, false},
                 {"the widest single object", 65535, 65535, false}, {"split", 70000, 70000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Float3> v(size_t(c.vertices));
        for (int i = 0; i < c.vertices; ++i)
            v[size_t(i)] = {float(i), float(i % 7), -float(i % 5)};
        std::vector<Face> f(size_t(c.faces));
        for (int k = 0; k < c.faces; ++k)
            f[size_t(k)] = {k % c.vertices, (k + 1) % c.vertices, (k + 2) % c.vertices};
        const auto image = ThreeDs(v, f);
        ASSERT_FALSE(image.empty());
        const int objects = WalkChunksByLength(image, 0, image.size(), 0);
        if (c.split) {
            EXPECT_GT(objects, 1);
        } else {
            EXPECT_EQ(objects, 1);
        }
        // Our own reader reads it as before (a split repeats the shared vertices).
        ObjectTotals t;
        ASSERT_TRUE(Count3dsObject(image, t));
        if (!c.split) {
            EXPECT_EQ(t.vertices, c.vertices);
        }
        EXPECT_EQ(t.faces, c.faces);
    }
}

// Both files read back through our own readers: the 3DS bit for bit, the
// ASC to the six written fraction digits.
TEST(Writers, RoundTripThroughOurReaders)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-400.f, 400.f);
    std::vector<Float3> v(300);
    for (Float3& p : v)
        p = {coord(rng), coord(rng), coord(rng)};
    v[5] = {-0.f, 0.f, 1e-9f};
    std::vector<Face> f;
    for (int i = 0; i < 500; ++i)
        f.push_back({int32_t(rng() % 300), int32_t(rng() % 300), int32_t(rng() % 300)});

    const auto three = ThreeDs(v, f);
    ObjectTotals t;
    ASSERT_TRUE(Count3dsObject(three, t));
    std::vector<Float3> rv(300);
    std::vector<Face> rf(500);
    ASSERT_TRUE(Parse3dsObject(three, rv.data(), 300, rf.data(), 500, t));
    EXPECT_EQ(std::memcmp(rv.data(), v.data(), v.size() * sizeof(Float3)), 0);
    EXPECT_EQ(std::memcmp(rf.data(), f.data(), f.size() * sizeof(Face)), 0);

    const auto asc = Asc(v, f);
    ASSERT_TRUE(CountAscObject(asc, t));
    EXPECT_EQ(t.vertices, 300);
    EXPECT_EQ(t.faces, 500);
    ASSERT_TRUE(ParseAscObject(asc, rv.data(), 300, rf.data(), 500, t));
    EXPECT_EQ(std::memcmp(rf.data(), f.data(), f.size() * sizeof(Face)), 0);
    for (size_t i = 0; i < v.size(); ++i) {
        const float* a = &v[i].x;
        const float* b = &rv[i].x;
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(std::fabs(a[k] - b[k]), 1e-6f + std::fabs(a[k]) * 1e-7f) << i;
            EXPECT_EQ(std::signbit(a[k]), std::signbit(b[k])) << i;
        }
    }
}

// Lines far longer than 64 bytes: every coordinate at the float range's ends.
TEST(Writers, AscTextHoldsTheWidestCoordinates)
{
    const float big = std::numeric_limits<float>::max();
    std::vector<Float3> v;
    for (int i = 0; i < 200; ++i)
        v.push_back({i % 2 ? big : -big, -big, i % 3 ? big : std::numeric_limits<float>::denorm_min()});
    const auto text = Asc(v, {{0, 1, 2}});
    ASSERT_GT(text.size(), v.size() * 130);
    ObjectTotals t;
    std::vector<Float3> back(v.size());
    Face f;
    ASSERT_TRUE(ParseAscObject(text, back.data(), int32_t(back.size()), &f, 1, t));
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(back[i].x, v[i].x) << i;
        EXPECT_EQ(back[i].y, -big) << i;
        EXPECT_EQ(back[i].z, i % 3 ? big : 0.f) << i;
    }
}

// The corners of face k, read back, at the positions they had.
void ExpectSameTriangles(const std::vector<uint8_t>& image, const std::vector<Float3>& v, const std::vector<Face>& f)
{
    ObjectTotals t;
    ASSERT_TRUE(Count3dsObject(image, t));
    ASSERT_EQ(t.faces, int32_t(f.size()));
    std::vector<Float3> rv(size_t(t.vertices));
    std::vector<Face> rf(size_t(t.faces));
    ASSERT_TRUE(Parse3dsObject(image, rv.data(), t.vertices, rf.data(), t.faces, t));
    auto same = [](Float3 a, Float3 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (size_t k = 0; k < f.size(); ++k) {
        ASSERT_TRUE(same(rv[size_t(rf[k].i0)], v[size_t(f[k].i0)]) && same(rv[size_t(rf[k].i1)], v[size_t(f[k].i1)])
                    && same(rv[size_t(rf[k].i2)], v[size_t(f[k].i2)]))
            << "face " << k;
    }
    // Every vertex is kept, the unused ones too.
    std::vector<bool> seen(v.size());
    size_t found = 0;
    std::unordered_map<uint64_t, std::vector<size_t>> byX;
    for (size_t i = 0; i < v.size(); ++i) {
        uint32_t x;
        std::memcpy(&x, &v[i].x, 4);
        byX[x].push_back(i);
    }
    for (const Float3& p : rv) {
        uint32_t x;
        std::memcpy(&x, &p.x, 4);
        for (size_t i : byX[x])
            if (!seen[i] && same(v[i], p)) {
                seen[i] = true;
                ++found;
            }
    }
    EXPECT_EQ(found, v.size());
}

TEST(Writers, LargeObjectsAreSplitIntoObjectsOfAtMost65535)
{
    std::mt19937 rng(3);
    struct Case {
        int vertices, faces;
    } cases[] = {{70000, 140000}, {100, 70000}, {65535, 65535}, {65536, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertices) + " vertices, " + std::to_string(c.faces) + " faces");
        std::vector<Float3> v(size_t(c.vertices));
        for (int i = 0; i < c.vertices; ++i)
            v[size_t(i)] = {float(i), float(i % 977) * 0.5f, -float(i % 13)};
        std::vector<Face> f(size_t(c.faces));
        // Mostly local triangles, some far-reaching, some degenerate; the
        // last vertex is never used.
        const int used = c.vertices - 1;
        for (int k = 0; k < c.faces; ++k) {
            const int a = (k * 7 / 2) % used;
            f[size_t(k)] = {a, (a + 1 + int(rng() % 3)) % used, k % 50 == 0 ? a : int(rng() % uint32_t(used))};
        }
        const auto image = ThreeDs(v, f);
        ASSERT_FALSE(image.empty());
        ExpectSameTriangles(image, v, f);
        if (c.vertices <= 65535 && c.faces <= 65535) {
            EXPECT_EQ(image.size(), 41u + 12u * v.size() + 8u * f.size());
        }
    }
}

TEST(Writers, SaveWritesBothFilesAndReplacesThem)
{
    TempFolder dir("save");
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, kTetraPositions, kTetraFaces);
    std::memcpy(p.mesh.ViewPositions, kTetraPositions.data(), 4 * sizeof(Float3));
    p.file.FileImage = {1, 2, 3};
    const std::string asc = (dir.path / "object.asc").string(), three = (dir.path / "object.3ds").string();
    dir.Write("object.3ds", std::vector<uint8_t>(5000, 7));

    SaveObjectIn(p, dir.path.c_str());
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(ReadWholeFile(asc.c_str(), a));
    ASSERT_TRUE(ReadWholeFile(three.c_str(), b));
    EXPECT_EQ(b, ThreeDs(kTetraPositions, kTetraFaces));
    EXPECT_EQ(a, Asc(kTetraPositions, kTetraFaces));

    // Saving again after the view moved replaces both; nothing else changes.
    for (Float3& q : std::span(p.mesh.ViewPositions, 4))
        q.x += 100.f;
    SaveObjectIn(p, dir.path.c_str());
    ASSERT_TRUE(ReadWholeFile(three.c_str(), b));
    EXPECT_EQ(b.size(), 121u);
    float x0;
    std::memcpy(&x0, &b[33], 4);
    EXPECT_EQ(x0, 99.f);
    EXPECT_EQ(p.file.FileImage, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(p.mesh.VertexCount, 4);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);      // no temporary left behind
}

// A view that cannot be written (a position overflowed to infinity), or a
// buffer that cannot be had, leaves the earlier files whole.
TEST(Writers, FailureKeepsTheEarlierFiles)
{
    TempFolder dir("save-fail");
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, kTetraPositions, kTetraFaces);
    std::memcpy(p.mesh.ViewPositions, kTetraPositions.data(), 4 * sizeof(Float3));
    SaveObjectIn(p, dir.path.c_str());
    std::vector<uint8_t> a0, b0, a, b;
    ASSERT_TRUE(ReadWholeFile((dir.path / "object.asc").c_str(), a0));
    ASSERT_TRUE(ReadWholeFile((dir.path / "object.3ds").c_str(), b0));

    p.mesh.ViewPositions[2].y = std::numeric_limits<float>::infinity();
    SaveObjectIn(p, dir.path.c_str());
    EXPECT_TRUE(t->script.errors.empty());
    p.mesh.ViewPositions[2].y = 5.f;
    t->script.failReservationNumber = t->script.reservationsMade;
    t->script.failAllFromThere = true;
    SaveObjectIn(p, dir.path.c_str());
    EXPECT_EQ(t->script.errors, (std::vector<std::string>{"Memory fail.", "Memory fail."}));

    ASSERT_TRUE(ReadWholeFile((dir.path / "object.asc").c_str(), a));
    ASSERT_TRUE(ReadWholeFile((dir.path / "object.3ds").c_str(), b));
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
}

} // namespace

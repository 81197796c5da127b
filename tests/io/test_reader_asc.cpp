// The ASC keyword scanner on small texts written here.
#include "io/reader_asc.h"
#include "test_io_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Parsed {
    bool counted = false, parsed = false;
    ObjectTotals totals;
    std::vector<Float3> vertices;
    std::vector<Face> faces;
};

Parsed ReadBoth(const std::string& text)
{
    const auto image = Bytes(text);
    Parsed r;
    r.counted = CountAscObject(image, r.totals).ok();
    if (!r.counted)
        return r;
    r.vertices.resize(size_t(r.totals.vertices));
    r.faces.resize(size_t(r.totals.faces));
    ObjectTotals written;
    r.parsed = ParseAscObject(image, r.vertices.data(), r.totals.vertices, r.faces.data(), r.totals.faces, written).ok()
               && written.vertices == r.totals.vertices && written.faces == r.totals.faces;
    return r;
}

const char kCube[] =
    "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\n"
    "Named object: \"Box01\"\r\n"
    "Tri-mesh, Vertices: 4     Faces: 2\r\n"
    "Vertex list:\r\n"
    "Vertex 0:  X:-10.0     Y: .5     Z:3.14159265\r\n"
    "Vertex 1:  X:1.5     Y:-2     Z:0\r\n"
    "Page 2\r\n"
    "Vertex 2:  X: 7     Y: 8     Z: 9\r\n"
    "Vertex 3:  X:-0.000009     Y:100.25     Z:-3\r\n"
    "Face list:\r\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n"
    "Material:\"r255g255b255a0\"\r\n"
    "Smoothing:  1\r\n"
    "Face 1:    A:2 B:3 C:0 AB:1 BC:0 CA:1\r\n";

TEST(ReaderAsc, ReadsTheMeshOfAText)
{
    const Parsed r = ReadBoth(kCube);
    ASSERT_TRUE(r.counted && r.parsed);
    EXPECT_EQ(r.totals.vertices, 4);
    EXPECT_EQ(r.totals.faces, 2);
    EXPECT_EQ(r.vertices[0].x, -10.f);
    EXPECT_EQ(r.vertices[0].y, 0.5f);
    EXPECT_EQ(r.vertices[0].z, float(3.1415926L));      // seven fraction digits
    EXPECT_EQ(r.vertices[1].y, -2.f);
    EXPECT_EQ(r.vertices[3].x, float(-0.000009L));
    EXPECT_EQ(r.vertices[3].y, 100.25f);
    EXPECT_EQ(r.faces[0].i1, 1);
    EXPECT_EQ(r.faces[1].i0, 2);
    EXPECT_EQ(r.faces[1].i1, 3);
    EXPECT_EQ(r.faces[1].i2, 0);
}

TEST(ReaderAsc, FaceLineWithEdgeFlagsAndMappedVertexLines)
{
    const Parsed r = ReadBoth(
        "Tri-mesh, Vertices: 8     Faces: 12\r\nMapped\r\nVertex list:\r\n"
        "Vertex 0: X:0 Y:0 Z:0 U:0.25 V:0.75\r\nVertex 1: X:1 Y:0 Z:0 U:1 V:0\r\n"
        "Vertex 2: X:1 Y:1 Z:0 U:0.5 V:0.5\r\nVertex 3: X:0 Y:1 Z:0.125 U:0 V:1\r\n"
        "Vertex 4: X:4 Y:4 Z:4 U:0 V:0\r\nVertex 5: X:5 Y:5 Z:5 U:0 V:0\r\n"
        "Vertex 6: X:6 Y:6 Z:6 U:0 V:0\r\nVertex 7: X:7 Y:7 Z:7 U:0 V:0\r\n"
        "Face list:\r\n"
        "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:0\r\nFace 1:    A:0 B:2 C:3 AB:1 BC:1 CA:0\r\n"
        "Face 2:    A:4 B:5 C:6 AB:1 BC:1 CA:0\r\nFace 3:    A:0 B:2 C:3 AB:1 BC:1 CA:0\r\n"
        "Face 4:    A:7 B:6 C:5 AB:0 BC:0 CA:0\r\nFace 5:    A:1 B:3 C:5 AB:1 BC:1 CA:1\r\n"
        "Face 6:    A:0 B:4 C:7 AB:1 BC:1 CA:0\r\nFace 7:    A:2 B:4 C:6 AB:1 BC:1 CA:0\r\n"
        "Face 8:    A:1 B:5 C:7 AB:1 BC:1 CA:0\r\nFace 9:    A:3 B:5 C:7 AB:1 BC:1 CA:0\r\n"
        "Face 10:    A:6 B:7 C:0 AB:1 BC:1 CA:0\r\nFace 11:    A:5 B:6 C:7 AB:1 BC:1 CA:0\r\n");
    ASSERT_TRUE(r.counted && r.parsed);
    EXPECT_EQ(r.totals.vertices, 8);
    EXPECT_EQ(r.totals.faces, 12);
    EXPECT_EQ(r.faces[3].i0, 0);
    EXPECT_EQ(r.faces[3].i1, 2);
    EXPECT_EQ(r.faces[3].i2, 3);
    EXPECT_EQ(r.faces[10].i0, 6);
    EXPECT_EQ(r.vertices[3].z, 0.125f);     // U: and V: do not disturb X, Y, Z
    EXPECT_EQ(r.vertices[2].y, 1.f);
    EXPECT_EQ(r.vertices[7].x, 7.f);
}

TEST(ReaderAsc, NumbersAsTheScannerReadsThem)
{
    struct Case {
        const char* text;
        float value;
        size_t end;     // where the scan stops
    } cases[] = {
        {":-10.0", -10.f, 6},
        {": .5", 0.5f, 4},
        {":3.14159265", float(3.1415926L), 10},
        {"  12 ", 12.f, 4},
        {"-.25", -0.25f, 4},
        {"1.5e3", 1.5f, 3},                   // no exponents
        {"0.123456789", float(0.1234567L), 9},
        {"- 4", -0.f, 1},                     // a lone minus is -0
        {"abc 7", 7.f, 5},
    };
    for (const Case& c : cases) {
        size_t pos = 0;
        float value = 99.f;
        ASSERT_TRUE(ReadAscNumber(Bytes(c.text), pos, value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
    size_t pos = 0;
    float value;
    EXPECT_FALSE(ReadAscNumber(Bytes("no number"), pos, value));
}

TEST(ReaderAsc, CountsKeepTheLastNineDigits)
{
    const Parsed r = ReadBoth("Vertices: 1000000001 Faces: 0\nVertex list:\nVertex 0: X:1 Y:2 Z:3\nFace list:\n");
    ASSERT_TRUE(r.counted);
    EXPECT_EQ(r.totals.vertices, 1);
    EXPECT_EQ(r.totals.faces, 0);
}

TEST(ReaderAsc, RejectsTextsThatEndEarlyOrLie)
{
    const struct {
        const char* text;
        LoadFault fault;    // the reason both passes give
    } cases[] = {
        {"", LoadFault::NoAscObject},
        {"Tri-mesh, no counts here", LoadFault::NoAscObject},
        // no face count
        {"Tri-mesh, Vertices: 3", LoadFault::NoAscObject},
        // too few vertices
        {"Vertices: 3 Faces: 1\nVertex list:\nVertex 0: X:0 Y:0 Z:0\n", LoadFault::Truncated},
        // no face
        {"Vertices: 1 Faces: 1\nVertex list:\nVertex 0: X:0 Y:0 Z:0\nFace list:\n", LoadFault::Truncated},
        // number missing
        {"Vertices: 1 Faces: 1\nVertex list:\nVertex 0: X:0 Y:0\n Z:", LoadFault::Truncated},
        // index = V
        {"Vertices: 3 Faces: 1\nVertex list:\nVertex 0: X:0 Y:0 Z:0\nVertex 1: X:0 Y:0 Z:0\n"
         "Vertex 2: X:0 Y:0 Z:0\nFace list:\nFace 0: A:0 B:1 C:3\n", LoadFault::IndexOutOfRange},
        // ends in a face
        {"Vertices: 3 Faces: 1\nVertex list:\nVertex 0: X:0 Y:0 Z:0\nVertex 1: X:0 Y:0 Z:0\n"
         "Vertex 2: X:0 Y:0 Z:0\nFace list:\nFace 0: A:0 B:1 C:\n", LoadFault::Truncated},
        // not a finite float
        {"Vertices: 1 Faces: 0\nVertex list:\nVertex 0: X:0 Y:0 "
         "Z:400000000000000000000000000000000000000\nFace list:\n", LoadFault::NotFinite},
        // a later object cut off
        {"Vertices: 1 Faces: 0\nVertex list:\nVertex 0: X:0 Y:0 Z:0\nFace list:\n"
         "Named object: \"Second\"\nTri-mesh, Vertices: 3     Faces: 1\n", LoadFault::Truncated},
        // index past its own object
        {"Vertices: 1 Faces: 0\nVertex list:\nVertex 0: X:0 Y:0 Z:0\nFace list:\n"
         "Tri-mesh, Vertices: 1 Faces: 1\nVertex list:\nVertex 0: X:0 Y:0 Z:0\nFace list:\n"
         "Face 0: A:0 B:0 C:1\n", LoadFault::IndexOutOfRange},
    };
    for (const auto& [text, fault] : cases) {
        const auto image = Bytes(text);
        ObjectTotals t{-5, -5};
        Float3 v[4];
        Face f[4];
        EXPECT_EQ(CountAscObject(image, t).fault, fault) << text;
        EXPECT_EQ(ParseAscObject(image, v, 4, f, 4, t).fault, fault) << text;
        EXPECT_EQ(t.vertices, -5) << text;
    }
}

// Every prefix of a text is rejected by both passes or read in full by both.
TEST(ReaderAsc, EveryTruncationIsRejectedOrReadConsistently)
{
    const std::string full = kCube;
    for (size_t n = 0; n <= full.size(); ++n) {
        const std::string cut = full.substr(0, n);
        ObjectTotals counted;
        const bool ok = CountAscObject(Bytes(cut), counted).ok();
        Parsed r = ReadBoth(cut);
        EXPECT_EQ(r.counted, ok) << n;
        if (ok) {
            EXPECT_TRUE(r.parsed) << n;
            EXPECT_EQ(r.totals.vertices, 4) << n;
        }
    }
    // It is complete once the last face's third index has been read.
    EXPECT_TRUE(ReadBoth(full.substr(0, full.find("C:0 AB:1 BC:0") + 3)).counted);
    EXPECT_FALSE(ReadBoth(full.substr(0, full.find("C:0 AB:1 BC:0") + 2)).counted);
}

// Every object of a text, one after the other with its indices offset, as
// 3D Studio writes a scene of several meshes (lights and cameras between them).
TEST(ReaderAsc, ReadsEveryObjectIntoOneMesh)
{
    const std::string text = std::string(kCube)
                             + "Direct light\r\nPosition:  X:1 Y:2 Z:3\r\n"
                               "Named object: \"Tri\"\r\n"
                               "Tri-mesh, Vertices: 3     Faces: 1\r\n"
                               "Vertex list:\r\n"
                               "Vertex 0:  X:1     Y:2     Z:3\r\n"
                               "Vertex 1:  X:4     Y:5     Z:6\r\n"
                               "Vertex 2:  X:7     Y:8     Z:9\r\n"
                               "Face list:\r\n"
                               "Face 0:    A:2 B:0 C:1 AB:1 BC:1 CA:1\r\n"
                               "Named object: \"Empty\"\r\n"
                               "Tri-mesh, Vertices: 0     Faces: 0\r\n"
                               "Vertex list:\r\nFace list:\r\n"
                               "Named object: \"Pair\"\r\n"
                               "Tri-mesh, Vertices: 2     Faces: 2\r\n"
                               "Vertex list:\r\n"
                               "Vertex 0:  X:-1     Y:-2     Z:-3\r\n"
                               "Vertex 1:  X:-4     Y:-5     Z:-6\r\n"
                               "Face list:\r\n"
                               "Face 0:    A:0 B:1 C:1 AB:1 BC:1 CA:1\r\n"
                               "Face 1:    A:1 B:0 C:0 AB:1 BC:1 CA:1\r\n";
    const Parsed r = ReadBoth(text);
    ASSERT_TRUE(r.counted && r.parsed);
    EXPECT_EQ(r.totals.vertices, 4 + 3 + 0 + 2);
    EXPECT_EQ(r.totals.faces, 2 + 1 + 0 + 2);
    EXPECT_EQ(r.vertices[3].y, 100.25f);            // the first object as alone
    EXPECT_EQ(r.vertices[4].x, 1.f);
    EXPECT_EQ(r.vertices[8].z, -6.f);
    const Face want[] = {{0, 1, 2}, {2, 3, 0}, {6, 4, 5}, {7, 8, 8}, {8, 7, 7}};
    for (size_t f = 0; f < std::size(want); ++f) {
        EXPECT_EQ(r.faces[f].i0, want[f].i0) << f;
        EXPECT_EQ(r.faces[f].i1, want[f].i1) << f;
        EXPECT_EQ(r.faces[f].i2, want[f].i2) << f;
    }
}

TEST(ReaderAsc, EmptyMeshIsAnEmptyObject)
{
    const Parsed r = ReadBoth("Tri-mesh, Vertices: 0 Faces: 0\r\nVertex list:\r\nFace list:\r\n");
    ASSERT_TRUE(r.counted && r.parsed);
    EXPECT_EQ(r.totals.vertices, 0);
    EXPECT_EQ(r.totals.faces, 0);
}

} // namespace

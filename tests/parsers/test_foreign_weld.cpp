// The parsers' own pieces, in process: the weld.
#include "parsers/foreign_weld.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ForeignFormats, WeldKeepsBitsAndFileOrderAndTransformsAfterwards)
{
    VertexSpace s;
    s.positions = {{0.1f, 0, 0}, {-0.f, 2, 0}, {0.1f, 0, 0}, {0, 2, 0}, {3, 3, 3}, {0.1f, 0, -0.f}};
    s.triangles = {{0, 1, 4}, {2, 3, 5}};
    ImportedMesh m;
    AppendWelded(s, nullptr, m);
    ASSERT_EQ(m.vertices.size(), 3u);
    EXPECT_EQ(std::memcmp(&m.vertices[0], &s.positions[0], sizeof(Float3)), 0);
    EXPECT_EQ(std::memcmp(&m.vertices[1], &s.positions[1], sizeof(Float3)), 0);   // the first copy's bits
    EXPECT_EQ(m.faces[1].i0, 0);
    EXPECT_EQ(m.faces[1].i1, 1);
    EXPECT_EQ(m.faces[1].i2, 0);       // welded onto a repeated corner: kept, as the file's vertices were distinct
    // A second instance, moved by x + 10: its own copies after the first.
    const float moved[12] = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0};
    AppendWelded(s, moved, m);
    ASSERT_EQ(m.vertices.size(), 6u);
    EXPECT_EQ(m.vertices[5].x, 13.f);
    EXPECT_EQ(m.faces[2].i0, 3);
}

} // namespace

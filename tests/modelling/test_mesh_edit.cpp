// Mesh editing: markers, picking, the drag preview and the commit through the inverse view.
#include "modelling/mesh_edit.h"

#include "base/simd.h"
#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "base/vec.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

void SetState(Program& p, Row row, uint8_t state) { RowOf(p.panel.buttons, row).state = state; }

void Send(Program& p, MessageKind kind, int x, int y)
{
    Message m{kind};
    m.x = int16_t(x);
    m.y = int16_t(y);
    HandleMessage(p, m);
}

uint32_t PickAt(const Program& p, int x, int y) { return p.screen.PickBuffer[y * p.screen.W + x]; }

// One main-loop turn: the frame (placement, drag preview), then the markers
// on a cleared pick buffer. Editing stops the automatic turning.
void PlaceAndMark(Program& p) { RunTurn(p); }

// Where the frame put vertex v, rounded.
void ViewPoint(const Program& p, int32_t v, int& x, int& y)
{
    x = RoundToInt(p.mesh.ViewPositions[v].x);
    y = RoundToInt(p.mesh.ViewPositions[v].y);
}

// A 200 x 200 view (600 x 300 screen), zoom 50, turned about all three axes.
std::unique_ptr<TestProgram> MakeEditProgram(uint8_t mode)
{
    auto t = MakeTestProgram(600, 300);
    Program& p = **t;
    p.view.ZoomScale = 50.f;
    p.view.TurnX = 12;
    p.view.TurnY = 229;
    p.view.TurnZ = 45;
    SetState(p, Row::EditMesh, mode);
    return t;
}

// Two triangles sharing the edge 1-2, and a far vertex 4 that no face uses.
const std::vector<Float3> kQuad = {{-1, -1, 0.2f}, {1, -1, 0}, {-1, 1, 0}, {1, 1, -0.3f}, {0.1f, 0.2f, 0.9f}};
const std::vector<Face> kQuadFaces = {{0, 1, 2}, {2, 1, 3}};

// Picks at view point (x, y) (the press is one pixel right of it), drags by
// (dx, dy) with a frame between the messages and releases at the dragged place.
void Drag(Program& p, int x, int y, int dx, int dy)
{
    Send(p, MessageKind::LeftButtonDown, x + 1, y + 30);
    Send(p, MessageKind::MouseMove, x + dx, y + dy + 30);
    PlaceAndMark(p);
    Send(p, MessageKind::LeftButtonUp, x + dx, y + dy + 30);
}

Float3 Placed(const Program& p, Float3 v)
{
    Float3 q;
    TransformPoints(&v, &q, 1, p.view.ScaledViewMatrix);
    return {q.x + float(p.layout.ViewCentre[0]), q.y + float(p.layout.ViewCentre[1]), q.z};
}

} // namespace

TEST(EditMarkers, VerticesWithinFourPixelsOfTheBorderGetNone)
{
    auto t = MakeTestProgram();     // an 80 x 80 view
    Program& p = **t;
    struct Case {
        float x, y;
        bool marked;
    };
    // Rounding is to the nearest, ties to even: 4.5 is 4, 5.5 is 6.
    const Case cases[] = {{40, 40, true},  {5, 40, true},    {4, 40, false},   {4.5f, 40, false}, {4.51f, 40, true},
                          {75, 40, true},  {75.5f, 40, false}, {76, 40, false}, {40, 4, false},    {40, 75, true},
                          {40, 76, false}, {-300, 40, false}};
    const std::vector<Float3> vertices(std::size(cases), Float3{0, 0, 0});
    SetTestMesh(p, vertices, {}, false);
    for (size_t i = 0; i < std::size(cases); ++i)
        p.mesh.ViewPositions[i] = {cases[i].x, cases[i].y, 0.f};
    SetState(p, Row::EditMesh, State::EditVertex);
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::memset(p.screen.PickBuffer, 0, 80 * 80 * 4);
        const Float3 keep = p.mesh.ViewPositions[i];
        for (size_t j = 0; j < std::size(cases); ++j)
            p.mesh.ViewPositions[j] = j == i ? keep : Float3{-1000.f, -1000.f, 0.f};
        DrawEditMarkers(p);
        int ids = 0, yellow = 0;
        for (int k = 0; k < 80 * 80; ++k) {
            ids += p.screen.PickBuffer[k] == uint32_t(i + 1);
            yellow += p.screen.FrameBuffer[k] == 0x00FFFF00u;
        }
        EXPECT_EQ(ids, cases[i].marked ? 36 : 0) << cases[i].x << ", " << cases[i].y;
        if (cases[i].marked) {
            const int x = RoundToInt(cases[i].x), y = RoundToInt(cases[i].y);
            EXPECT_EQ(PickAt(p, x - 3, y - 3), uint32_t(i + 1));
            EXPECT_EQ(PickAt(p, x + 2, y + 2), uint32_t(i + 1));
        }
        std::memset(p.screen.FrameBuffer, 0, 80 * 80 * 4);
        for (size_t j = 0; j < std::size(cases); ++j)
            p.mesh.ViewPositions[j] = {cases[j].x, cases[j].y, 0.f};
    }
}

TEST(EditMarkers, FacesAtTheirCentroidsEdgesAtTheirMidpointsOnly)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    p.mesh.ViewPositions[0] = {10.f, 10.f, 0.f};
    p.mesh.ViewPositions[1] = {40.f, 12.f, 0.f};
    p.mesh.ViewPositions[2] = {22.f, 50.f, 0.f};
    SetState(p, Row::EditMesh, State::EditFace);
    DrawEditMarkers(p);
    EXPECT_EQ(PickAt(p, 24, 24), 1u);          // (72 / 3, 72 / 3)
    EXPECT_EQ(PickAt(p, 21, 21), 1u);
    EXPECT_EQ(PickAt(p, 27, 27), 0u);

    std::memset(p.screen.PickBuffer, 0, 80 * 80 * 4);
    SetState(p, Row::EditMesh, State::EditEdge);
    DrawEditMarkers(p);
    ASSERT_EQ(p.mesh.EdgeCount, 3);
    // Edges (0, 1), (1, 2), (2, 0) in that order.
    EXPECT_EQ(PickAt(p, 25, 11), 1u);
    EXPECT_EQ(PickAt(p, 31, 31), 2u);
    EXPECT_EQ(PickAt(p, 16, 30), 3u);
    int marked = 0;
    for (int k = 0; k < 80 * 80; ++k)
        marked += p.screen.PickBuffer[k] != 0;
    EXPECT_EQ(marked, 3 * 36);     // no second square per edge
}

TEST(MeshEdit, ADraggedVertexIsCommittedUnderTheMouse)
{
    auto t = MakeEditProgram(State::EditVertex);
    Program& p = **t;
    SetTestMesh(p, kQuad, kQuadFaces);
    PlaceAndMark(p);
    const std::vector<Float3> before(p.mesh.Vertices, p.mesh.Vertices + 5);
    const Float3 start = p.mesh.ViewPositions[0];
    const float depth = start.z;
    int x, y;
    ViewPoint(p, 0, x, y);
    Send(p, MessageKind::LeftButtonDown, x + 1, y + 30);
    ASSERT_EQ(p.edit.vertex, 1);       // vertex 0 has the id 1
    Send(p, MessageKind::MouseMove, x + 10, y + 30 + 4);
    PlaceAndMark(p);
    // The preview moves x and y only; the vertex is not stored yet.
    EXPECT_EQ(p.mesh.ViewPositions[0].x, start.x + 10.f);
    EXPECT_EQ(p.mesh.ViewPositions[0].y, start.y + 4.f);
    EXPECT_EQ(p.mesh.ViewPositions[0].z, depth);
    EXPECT_EQ(std::memcmp(p.mesh.Vertices, before.data(), 5 * sizeof(Float3)), 0);
    const Float3 previewed = p.mesh.ViewPositions[0];
    Send(p, MessageKind::LeftButtonUp, x + 10, y + 30 + 4);
    EXPECT_FALSE(HasSelection(p.edit));
    const Float3 placed = Placed(p, p.mesh.Vertices[0]);
    EXPECT_NEAR(placed.x, previewed.x, 1e-3f);
    EXPECT_NEAR(placed.y, previewed.y, 1e-3f);
    EXPECT_NEAR(placed.z, depth, 1e-3f);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(std::memcmp(&p.mesh.Vertices[i], &before[size_t(i)], sizeof(Float3)), 0) << i;
    // The texture coordinates follow at once.
    std::vector<TexCoord> coords(p.mesh.TexCoords, p.mesh.TexCoords + 5);
    ComputeTexCoords(p.mesh, ButtonState(p.panel.buttons, Row::TexMapping));
    EXPECT_EQ(std::memcmp(coords.data(), p.mesh.TexCoords, 5 * sizeof(TexCoord)), 0);
}

TEST(MeshEdit, FacesAndEdgesMoveAllTheirCornersByTheSameOffset)
{
    struct Case {
        uint8_t mode;
        std::vector<int32_t> moved;
    };
    const Case cases[] = {{State::EditFace, {2, 1, 3}}, {State::EditEdge, {1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto t = MakeEditProgram(c.mode);
        Program& p = **t;
        SetTestMesh(p, kQuad, kQuadFaces);
        PlaceAndMark(p);
        std::vector<Float3> placedBefore;
        for (int i = 0; i < 5; ++i)
            placedBefore.push_back(p.mesh.ViewPositions[i]);
        const std::vector<Float3> before(p.mesh.Vertices, p.mesh.Vertices + 5);
        // Face 1 is (2, 1, 3); edge 1 is (1, 2).
        const Float3 a = p.mesh.ViewPositions[c.moved[0]], b = p.mesh.ViewPositions[c.moved[1]];
        float fx = (a.x + b.x) * 0.5f, fy = (a.y + b.y) * 0.5f;
        if (c.mode == State::EditFace) {
            const Float3 d = p.mesh.ViewPositions[c.moved[2]];
            fx = ((a.x + b.x) + d.x) / 3.f;
            fy = ((a.y + b.y) + d.y) / 3.f;
        }
        const int x = RoundToInt(fx), y = RoundToInt(fy);
        ASSERT_EQ(PickAt(p, x, y), 2u);
        Drag(p, x, y, -7, 9);
        for (int32_t v = 0; v < 5; ++v) {
            const bool moves = std::find(c.moved.begin(), c.moved.end(), v) != c.moved.end();
            if (!moves) {
                EXPECT_EQ(std::memcmp(&p.mesh.Vertices[v], &before[size_t(v)], sizeof(Float3)), 0) << v;
                continue;
            }
            const Float3 placed = Placed(p, p.mesh.Vertices[v]);
            EXPECT_NEAR(placed.x, placedBefore[size_t(v)].x - 7.f, 2e-3f) << v;
            EXPECT_NEAR(placed.y, placedBefore[size_t(v)].y + 9.f, 2e-3f) << v;
            EXPECT_NEAR(placed.z, placedBefore[size_t(v)].z, 2e-3f) << v;
        }
    }
}

TEST(MeshEdit, AMergedVertexIsCarriedBackThroughItsOwnPlacement)
{
    auto t = MakeEditProgram(State::EditVertex);
    Program& p = **t;
    SetTestMesh(p, kQuad, kQuadFaces);
    p.mesh.MergedVertexCount = 2;          // vertices 3 and 4
    p.merge.MergeHandles[0] = 190;
    p.merge.MergeHandles[1] = 215;
    p.merge.MergeHandles[2] = 230;
    p.merge.MergeHandles[3] = 150;
    PlaceAndMark(p);
    const Float3 start = p.mesh.ViewPositions[4];
    int x, y;
    ViewPoint(p, 4, x, y);
    Drag(p, x, y, 5, -6);
    // Placed again the merged way, the vertex lands under the mouse.
    PlaceAndMark(p);
    EXPECT_NEAR(p.mesh.ViewPositions[4].x, start.x + 5.f, 2e-3f);
    EXPECT_NEAR(p.mesh.ViewPositions[4].y, start.y - 6.f, 2e-3f);
    EXPECT_NEAR(p.mesh.ViewPositions[4].z, start.z, 2e-3f);
}

TEST(MeshEdit, DropsWithoutAMarkerOrAnInverseChangeNothing)
{
    struct Case {
        const char* name;
        float zoomAtRelease;
        int releaseDx, releaseDy;
    };
    // The release over the background, beyond the view, and with a zoom of 0.
    const Case cases[] = {{"empty pixel", 50.f, 30, 0}, {"outside the view", 50.f, -400, 0}, {"singular", 0.f, 8, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = MakeEditProgram(State::EditVertex);
        Program& p = **t;
        SetTestMesh(p, kQuad, kQuadFaces);
        PlaceAndMark(p);
        const std::vector<Float3> before(p.mesh.Vertices, p.mesh.Vertices + 5);
        const Float3 placedBefore = p.mesh.ViewPositions[3];
        int x, y;
        ViewPoint(p, 3, x, y);
        Send(p, MessageKind::LeftButtonDown, x + 1, y + 30);
        ASSERT_EQ(p.edit.vertex, 4);
        Send(p, MessageKind::MouseMove, x + 8, y + 30 + 3);
        PlaceAndMark(p);
        p.view.ZoomScale = c.zoomAtRelease;
        Send(p, MessageKind::LeftButtonUp, x + c.releaseDx, y + c.releaseDy + 30);
        EXPECT_FALSE(HasSelection(p.edit));
        EXPECT_EQ(std::memcmp(p.mesh.Vertices, before.data(), 5 * sizeof(Float3)), 0);
        p.view.ZoomScale = 50.f;
        PlaceAndMark(p);
        EXPECT_EQ(std::memcmp(&p.mesh.ViewPositions[3], &placedBefore, sizeof(Float3)), 0);
    }
}

TEST(MeshEdit, PickingNeedsAnEditModeAndAnElementId)
{
    auto t = MakeEditProgram(State::EditVertex);
    Program& p = **t;
    SetTestMesh(p, kQuad, kQuadFaces);
    PlaceAndMark(p);
    int x, y;
    ViewPoint(p, 1, x, y);
    SetState(p, Row::EditMesh, State::EditOff);
    Send(p, MessageKind::LeftButtonDown, x + 1, y + 30);
    EXPECT_FALSE(HasSelection(p.edit));
    Send(p, MessageKind::LeftButtonUp, x + 1, y + 30);
    SetState(p, Row::EditMesh, State::EditVertex);
    // The texture-area handle ids and ids past the count are no elements.
    for (uint32_t id : {0xFFFCu, 0xFFFDu, 6u}) {
        p.screen.PickBuffer[y * p.screen.W + x] = id;
        PickElement(p, int16_t(x), int16_t(y));
        EXPECT_FALSE(HasSelection(p.edit)) << id;
    }
    p.screen.PickBuffer[y * p.screen.W + x] = 2;
    PickElement(p, int16_t(x), int16_t(y));
    EXPECT_EQ(p.edit.vertex, 2);
    EXPECT_EQ(p.edit.dragStart[0], x);
    EXPECT_EQ(p.edit.dragCurrent[1], y);
}

TEST(MeshEdit, ThePreviewMovesAFaceNamingAVertexTwiceByOneOffset)
{
    auto t = MakeEditProgram(State::EditFace);
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 0, 1}});
    PlaceAndMark(p);
    const Float3 v0 = p.mesh.ViewPositions[0], v2 = p.mesh.ViewPositions[2];
    p.edit.face = 2;
    p.edit.dragStart[0] = 10;
    p.edit.dragStart[1] = 10;
    p.edit.dragCurrent[0] = 13;
    p.edit.dragCurrent[1] = 6;
    PlaceAndMark(p);
    EXPECT_EQ(p.mesh.ViewPositions[0].x, v0.x + 3.f);
    EXPECT_EQ(p.mesh.ViewPositions[0].y, v0.y - 4.f);
    EXPECT_EQ(p.mesh.ViewPositions[0].z, v0.z);
    EXPECT_EQ(std::memcmp(&p.mesh.ViewPositions[2], &v2, sizeof(Float3)), 0);
    // An id past the counts previews nothing.
    p.edit.face = 3;
    PlaceAndMark(p);
    EXPECT_EQ(std::memcmp(&p.mesh.ViewPositions[0], &v0, sizeof(Float3)), 0);
}

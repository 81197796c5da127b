// The editor panel of the merged object: its bitmap, and the press and drag of its handles.
#include "modelling/merge_editor.h"

#include "scene/mesh.h"
#include "base/vec.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// A 900 x 600 screen puts the panel's top-left corner at client (500, 100).
constexpr int kPanelLeft = 500, kPanelTop = 100;

void Send(Program& p, MessageKind kind, int x, int y)
{
    Message m{kind};
    m.x = int16_t(x);
    m.y = int16_t(y);
    HandleMessage(p, m);
}

void SendAtPanel(Program& p, MessageKind kind, int px, int py) { Send(p, kind, kPanelLeft + px, kPanelTop + py); }

std::unique_ptr<TestProgram> MakeEditorProgram(bool on = true)
{
    auto t = MakeTestProgram(900, 600);
    RowOf((*t)->panel.buttons, Row::NextMergeEdit).state = on ? State::On : State::Off;
    RunCommand(**t, int(Row::NextMergeEdit));
    return t;
}

// The pixels that are not background, as (x, y, value).
struct Pixel {
    int x, y;
    uint32_t value;
};
std::vector<Pixel> Marked(const MergeEditor& e)
{
    std::vector<Pixel> out;
    for (int y = 0; y < kEditorSize; ++y)
        for (int x = 0; x < kEditorSize; ++x)
            if (e.EditorBitmap[y * kEditorSize + x] != kEditorBackground)
                out.push_back({x, y, e.EditorBitmap[y * kEditorSize + x]});
    return out;
}

// Whether the 5 x 5 block left of (x, y) holds `value` everywhere.
bool BlockHolds(const MergeEditor& e, int x, int y, uint32_t value)
{
    for (int r = y - 2; r <= y + 2; ++r)
        for (int c = x - 5; c < x; ++c)
            if (e.EditorBitmap[r * kEditorSize + c] != value)
                return false;
    return true;
}

} // namespace

TEST(EditorPanel, CommandDrawsTheThreeHandlesAndPresentsThePanelAtItsPlace)
{
    for (bool on : {true, false}) {
        auto t = MakeEditorProgram(on);
        const MergeEditor& e = (*t)->merge;
        ASSERT_FALSE(t->script.presentations.empty());
        const auto& last = t->script.presentations.back();
        EXPECT_EQ(last.x, kPanelLeft);
        EXPECT_EQ(last.y, kPanelTop);
        EXPECT_EQ(last.width, 400);
        EXPECT_EQ(last.height, 400);
        EXPECT_EQ(Marked(e).size(), 75u);
        EXPECT_TRUE(BlockHolds(e, 200, 200, 0x0100FFFFu));
        EXPECT_TRUE(BlockHolds(e, 5, 200, 0x02FF00FFu));
        EXPECT_TRUE(BlockHolds(e, 390, 200, 0x03FFFF00u));
    }
}

TEST(EditorPanel, MarkersAreClampedToTheirRangeAndDrawnLeftOfThePoint)
{
    struct Case {
        int x, y, wantX, wantY;
    };
    const Case cases[] = {{200, 200, 200, 200}, {-50, 1000, 5, 395}, {400, 0, 395, 5}, {5, 395, 5, 395}};
    for (const Case& c : cases) {
        MergeEditor e;
        for (uint32_t& px : e.EditorBitmap)
            px = kEditorBackground;
        DrawHandleMarker(e, c.x, c.y, 7, 0x123456);
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(Marked(e).size(), 25u);
        EXPECT_TRUE(BlockHolds(e, c.wantX, c.wantY, 0x07123456u));
    }
}

TEST(EditorPanel, DraggingEachHandleSetsItsValuesUnclamped)
{
    auto t = MakeEditorProgram();
    Program& p = **t;
    // Handle 3 sits left of (390, 200); a press anywhere on its block takes it.
    SendAtPanel(p, MessageKind::LeftButtonDown, 387, 201);
    ASSERT_EQ(p.merge.selectedHandle, 3);
    const size_t shown = t->script.presentations.size();
    SendAtPanel(p, MessageKind::MouseMove, 250, 100);
    EXPECT_EQ(p.merge.MergeHandles[3], 100);
    EXPECT_GT(t->script.presentations.size(), shown);
    EXPECT_TRUE(BlockHolds(p.merge, 390, 100, 0x03FFFF00u));
    SendAtPanel(p, MessageKind::MouseMove, 250, 400);
    EXPECT_EQ(p.merge.MergeHandles[3], 400);
    SendAtPanel(p, MessageKind::LeftButtonUp, 250, 400);
    EXPECT_EQ(p.merge.selectedHandle, 0);

    SendAtPanel(p, MessageKind::LeftButtonDown, 197, 199);
    ASSERT_EQ(p.merge.selectedHandle, 1);
    SendAtPanel(p, MessageKind::MouseMove, 250, 150);
    EXPECT_EQ(p.merge.MergeHandles[0], 250);
    EXPECT_EQ(p.merge.MergeHandles[1], 150);
    // Beyond the panel the value follows the mouse; the marker stays at the edge.
    SendAtPanel(p, MessageKind::MouseMove, 450, -30);
    EXPECT_EQ(p.merge.MergeHandles[0], 450);
    EXPECT_EQ(p.merge.MergeHandles[1], -30);
    EXPECT_TRUE(BlockHolds(p.merge, 395, 5, 0x0100FFFFu));
    SendAtPanel(p, MessageKind::LeftButtonUp, 450, -30);

    SendAtPanel(p, MessageKind::LeftButtonDown, 2, 200);
    ASSERT_EQ(p.merge.selectedHandle, 2);
    SendAtPanel(p, MessageKind::MouseMove, 300, 210);
    EXPECT_EQ(p.merge.MergeHandles[2], 210);
    EXPECT_EQ(p.merge.MergeHandles[3], 400);
    SendAtPanel(p, MessageKind::LeftButtonUp, 300, 210);
}

TEST(EditorPanel, PressesOffAHandleOrWhileOffSelectNothingNew)
{
    {
        auto t = MakeEditorProgram(false);
        SendAtPanel(**t, MessageKind::LeftButtonDown, 197, 200);
        EXPECT_EQ((*t)->merge.selectedHandle, 0);
        SendAtPanel(**t, MessageKind::MouseMove, 100, 100);
        EXPECT_EQ((*t)->merge.MergeHandles[0], 200);
    }
    auto t = MakeEditorProgram();
    Program& p = **t;
    SendAtPanel(p, MessageKind::LeftButtonDown, 197, 200);
    ASSERT_EQ(p.merge.selectedHandle, 1);
    // Another press on the background keeps the selection; one outside drops it.
    SendAtPanel(p, MessageKind::LeftButtonDown, 100, 100);
    EXPECT_EQ(p.merge.selectedHandle, 1);
    SendAtPanel(p, MessageKind::LeftButtonDown, 400, 100);
    EXPECT_EQ(p.merge.selectedHandle, 0);
    SendAtPanel(p, MessageKind::MouseMove, 50, 60);
    EXPECT_EQ(p.merge.MergeHandles[0], 200);
    EXPECT_EQ(p.merge.MergeHandles[1], 200);
}

TEST(EditorPanel, HandlesPlaceAndScaleTheMergedObjectInTheNextFrame)
{
    auto t = MakeEditorProgram();
    Program& p = **t;
    // Vertices 3 .. 5 are the merged object.
    SetTestMesh(p, {{-1, -1, 0}, {1, -1, 0.5f}, {0, 1, 0}, {0.2f, 0.3f, -0.4f}, {0.9f, -0.2f, 0.1f}, {-0.5f, 0.6f, 0.7f}},
                {{0, 1, 2}, {3, 4, 5}});
    p.mesh.MergedVertexCount = 3;
    p.view.TurnY = 30;
    p.view.TurnX = 7;
    const float cx = float(p.layout.ViewCentre[0]), cy = float(p.layout.ViewCentre[1]);
    auto centred = [&](int v) {
        const Float3 q = p.mesh.ViewPositions[v];
        return Float3{q.x - cx, q.y - cy, q.z};
    };
    RenderFrame(p);
    // At rest the merged object is placed exactly as the rest of the object.
    Float3 rest[3];
    Mat3 own = p.view.ViewMatrix;
    ScaleMatrix(own, p.view.ZoomScale);
    for (int i = 0; i < 3; ++i) {
        Float3 want;
        TransformPoints(&p.mesh.Vertices[3 + i], &want, 1, own);
        rest[i] = want;
        EXPECT_EQ(p.mesh.ViewPositions[3 + i].x, want.x + cx);
        EXPECT_EQ(p.mesh.ViewPositions[3 + i].y, want.y + cy);
        EXPECT_EQ(p.mesh.ViewPositions[3 + i].z, want.z);
    }
    struct Step {
        int handleX, handleY;       // a point on the handle's marker
        int toX, toY;
        float scale, dx, dy, dz;
    };
    const Step steps[] = {
        {387, 200, 0, 100, 0.5f, 0, 0, 0},      // handle 3 to 100 halves it
        {387, 100, 0, 400, 2.f, 0, 0, 0},       // and to 400 doubles it
        {197, 200, 250, 150, 2.f, 100, -100, 0},
        {2, 200, 0, 210, 2.f, 100, -100, 20},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "to " << s.toX << ", " << s.toY);
        SendAtPanel(p, MessageKind::LeftButtonDown, s.handleX, s.handleY);
        SendAtPanel(p, MessageKind::MouseMove, s.toX, s.toY);
        SendAtPanel(p, MessageKind::LeftButtonUp, s.toX, s.toY);
        RenderFrame(p);
        for (int i = 0; i < 3; ++i) {
            const Float3 q = centred(3 + i);
            EXPECT_NEAR(q.x, rest[i].x * s.scale + s.dx, 1e-3f) << i;
            EXPECT_NEAR(q.y, rest[i].y * s.scale + s.dy, 1e-3f) << i;
            EXPECT_NEAR(q.z, rest[i].z * s.scale + s.dz, 1e-3f) << i;
        }
        // The object's own vertices stay where they were.
        for (int v = 0; v < 3; ++v) {
            Float3 want;
            TransformPoints(&p.mesh.Vertices[v], &want, 1, own);
            EXPECT_EQ(p.mesh.ViewPositions[v].x, want.x + cx);
            EXPECT_EQ(p.mesh.ViewPositions[v].y, want.y + cy);
        }
    }
}

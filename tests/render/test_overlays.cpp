// The overlays: normals, the Bezier control net with its handles and the
// texture-area rectangle, over an 80 x 80 view.
#include "render/frame_records.h"
#include "render/overlays.h"
#include "shell/dispatch.h"
#include "shell/main_loop.h"
#include "test_phong_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kYellow = 0x00FFFF00, kGreen = 0x0000FF00, kCyan = 0x0000FFFF;
constexpr uint32_t kStalePick = 0x12345678;

struct OverlayFixture {
    std::unique_ptr<TestProgram> t = MakeTestProgram();
    Program& p = **t;
    int W = p.screen.W, H = p.screen.H;

    OverlayFixture()
    {
        Clear();
        SetState(Row::SetTexArea, State::Off);
    }
    void Clear()
    {
        std::fill(p.screen.FrameBuffer, p.screen.FrameBuffer + W * H, 0u);
        std::fill(p.screen.PickBuffer, p.screen.PickBuffer + W * H, kStalePick);
    }
    void SetState(Row r, uint8_t s) { RowOf(p.panel.buttons, r).state = s; }
    uint32_t Pixel(int x, int y) const { return p.screen.FrameBuffer[y * W + x]; }
    uint32_t Pick(int x, int y) const { return p.screen.PickBuffer[y * W + x]; }
    int CountPick(uint32_t id) const { return int(std::count(p.screen.PickBuffer, p.screen.PickBuffer + W * H, id)); }
    int CountPixels(uint32_t c) const { return int(std::count(p.screen.FrameBuffer, p.screen.FrameBuffer + W * H, c)); }
};

// Corner 1 of the texture area as the probe: a handle needs 5 < x < W - 4.
TEST(Overlays, HandlesNeedRoomInsideTheView)
{
    OverlayFixture o;
    struct Case {
        float x;
        bool drawn;
    };
    const Case cases[] = {{5.f, false}, {6.f, true}, {5.5f, true}, {75.f, true}, {76.f, false}, {4.5f, false}};
    for (const Case& c : cases) {
        o.Clear();
        o.SetState(Row::SetTexArea, State::On);
        o.p.input.TexAreaCorners[0][0] = c.x;
        o.p.input.TexAreaCorners[0][1] = 30.f;
        o.p.input.TexAreaCorners[1][0] = 60.f;
        o.p.input.TexAreaCorners[1][1] = 60.f;
        DrawOverlays(FrameRecordsOf(o.p));
        EXPECT_EQ(c.drawn ? 36 : 0, o.CountPick(kCorner1HandleId)) << "x = " << c.x;
        EXPECT_EQ(36, o.CountPick(kCorner2HandleId));
        if (c.drawn) {
            const int x = RoundToInt(c.x);     // 5.5 rounds to 6, 4.5 to 4 (ties to even)
            for (int col = x - 4; col <= x + 3; ++col)
                EXPECT_EQ(col >= x - 3 && col <= x + 2, o.Pick(col, 30) == kCorner1HandleId) << "column " << col;
            EXPECT_EQ(kYellow, o.Pixel(x - 3, 27));
            EXPECT_EQ(kYellow, o.Pixel(x + 2, 32));
        }
    }
    // The rectangle's outline runs between the rounded corners.
    EXPECT_EQ(kGreen, o.Pixel(40, 30));
    EXPECT_EQ(kGreen, o.Pixel(40, 60));
    EXPECT_EQ(kGreen, o.Pixel(60, 45));
}

TEST(Overlays, NormalsLeavingTheBandAreSkippedWhole)
{
    OverlayFixture o;
    SetTestMesh(o.p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}, false);
    Mesh& m = o.p.mesh;
    const Float3 pos[4] = {{20.f, 20.f, 0.f}, {40.f, 40.f, 0.f}, {70.f, 60.f, 0.f}, {5.f, 10.f, 0.f}};
    const Float3 nrm[4] = {{0.f, 0.f, -1.f}, {0.5f, 0.f, -0.8f}, {0.5f, 0.f, -0.8f}, {0.f, 0.5f, -0.8f}};
    for (int i = 0; i < 4; ++i) {
        m.ViewPositions[i] = pos[i];
        m.ViewVertexNormals[i] = nrm[i];
    }
    o.SetState(Row::DrawNormals, State::NormalsVertex);
    DrawOverlays(FrameRecordsOf(o.p));
    EXPECT_EQ(kCyan, o.Pixel(20, 20)) << "a normal at the viewer is one pixel";
    EXPECT_EQ(1 + 15 + 16, o.CountPixels(kCyan));
    EXPECT_EQ(kCyan, o.Pixel(54, 40)) << "a level line ends before its last column";
    EXPECT_EQ(0u, o.Pixel(70, 60)) << "the tip at x = 85 leaves the band: not even the base is drawn";
    EXPECT_EQ(kCyan, o.Pixel(5, 10));
    EXPECT_EQ(kCyan, o.Pixel(5, 25));
    EXPECT_EQ(kStalePick, o.Pick(20, 20)) << "normals write no ids";

    // Face normals start at the centroid of the corners: (20 + 40 + 70) / 3 = 43.3.
    o.Clear();
    m.ViewFaceNormals[0] = {0.f, 0.5f, -0.8f};
    m.ViewFaceNormals[1] = {0.f, 0.f, -1.f};
    o.SetState(Row::DrawNormals, State::NormalsFace);
    DrawOverlays(FrameRecordsOf(o.p));
    EXPECT_EQ(kCyan, o.Pixel(43, 40));
    EXPECT_EQ(kCyan, o.Pixel(43, 55));
    EXPECT_EQ(kCyan, o.Pixel(38, 37)) << "face 1: centroid (38.3, 36.7), a single pixel";
    EXPECT_EQ(16 + 1, o.CountPixels(kCyan));
}

// A 4 x 4 net 15 pixels apart from (10, 10); control point i sits at index
// 20 + i, so ids and positions are told apart.
struct NetFixture : OverlayFixture {
    uint16_t indices[16];
    NetFixture()
    {
        for (int i = 0; i < 16; ++i) {
            indices[i] = uint16_t(20 + i);
            p.view.ViewControlPoints[20 + i] = {float(10 + 15 * (i % 4)), float(10 + 15 * (i / 4)), 0.f};
        }
        p.bezier.current = PatchSet{indices, p.view.ViewControlPoints, 1, 40};
        SetState(Row::BezierSurface, State::BezierTeapot);
    }
};

TEST(Overlays, TheControlNetClearsTheIdsAndMarksEveryPoint)
{
    NetFixture o;
    o.SetState(Row::BezierEdit, State::Off);
    DrawOverlays(FrameRecordsOf(o.p));
    EXPECT_EQ(o.W * o.H, o.CountPick(kStalePick)) << "with b.der.edit off the ids stay";
    EXPECT_EQ(0, o.CountPixels(kGreen));

    o.SetState(Row::BezierEdit, State::On);
    // Point 5 (index 25) moved onto point 6's place: the later handle's id wins there.
    o.p.view.ViewControlPoints[25] = o.p.view.ViewControlPoints[26];
    // Point 15 (index 35) at column 0: its segments and its handle are left out.
    o.p.view.ViewControlPoints[35].x = 0.f;
    DrawOverlays(FrameRecordsOf(o.p));
    EXPECT_EQ(0, o.CountPick(kStalePick));
    EXPECT_EQ(kGreen, o.Pixel(17, 10)) << "along the first row";
    EXPECT_EQ(kGreen, o.Pixel(10, 17)) << "down the first column";
    EXPECT_EQ(0u, o.Pixel(46, 55)) << "point 14 to point 15 is skipped";
    EXPECT_EQ(0u, o.Pixel(55, 46)) << "point 11 to point 15 is skipped";
    EXPECT_EQ(20u, o.Pick(10, 10));
    EXPECT_EQ(26u, o.Pick(40, 25));
    EXPECT_EQ(0, o.CountPick(25));
    EXPECT_EQ(0, o.CountPick(35));
    EXPECT_EQ(36, o.CountPick(30));
}

// The overlays run in order: the net clears the ids before the texture
// area's handles are drawn.
TEST(Overlays, TheTextureAreaHandlesComeAfterTheNet)
{
    NetFixture o;
    o.SetState(Row::BezierEdit, State::On);
    o.SetState(Row::SetTexArea, State::On);
    DrawOverlays(FrameRecordsOf(o.p));
    EXPECT_EQ(36, o.CountPick(kCorner1HandleId));
    EXPECT_EQ(36, o.CountPick(kCorner2HandleId));
    EXPECT_EQ(kCorner1HandleId, o.Pick(7, 7));
}

} // namespace

TEST(Overlays, TheTextureAreaOnTheSmallestViewStaysInside)
{
    // A 404 x 102 screen leaves a 4 x 2 view: the corners start outside it
    // and the drag clamp cannot bring them in, so nothing may be drawn
    // outside the frame buffer (the sanitizer build checks the writes).
    auto t = MakeTestProgram(404, 102);
    Program& p = **t;
    ASSERT_EQ(p.screen.W, 4);
    ASSERT_EQ(p.screen.H, 2);
    RowOf(p.panel.buttons, Row::SetTexArea).state = State::On;
    std::vector<uint32_t> before(p.screen.FrameBuffer, p.screen.FrameBuffer + 8);
    DrawOverlays(FrameRecordsOf(p));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), p.screen.FrameBuffer));
    p.input.cornerGrab = CornerGrab::Corner2;
    HandleMessage(p, Message{MessageKind::MouseMove, 0, 3, 31});
    DrawOverlays(FrameRecordsOf(p));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), p.screen.FrameBuffer));
}

// The window procedure on a scripted platform: panel presses, keys, drags
// and the commands that only change the program's own values.
#include "test_support.h"

#include "shell/dispatch.h"
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

void Key(Program& p, uint16_t vk) { HandleMessage(p, Message{MessageKind::KeyDown, vk, 0, 0}); }

void Mouse(Program& p, MessageKind kind, int x, int y)
{
    HandleMessage(p, Message{kind, 0, int16_t(x), int16_t(y)});
}

// Client position of a panel point.
int PanelClientX(const Program& p, int px) { return p.layout.ScreenWidth - kPanelWidth + px; }

uint8_t StateOf(const Program& p, Row r) { return ButtonState(p.panel.buttons, r); }

std::vector<uint32_t> PanelPixels(const Program& p)
{
    return std::vector<uint32_t>(p.panel.PanelBitmap, p.panel.PanelBitmap + kPanelWidth * kPanelHeight);
}

TEST(DispatchPanel, ReleaseAwayFromThePressedButtonRunsNothingUntilReleasedOverIt)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    const float zoom = p.view.ZoomScale;
    const std::vector<uint32_t> clean = PanelPixels(p);
    // "zoom in" covers panel (2, 42) .. (85, 60).
    const int pressX = PanelClientX(p, 10), pressY = 50;

    struct Release {
        const char* where;
        int x, y;
    };
    const Release elsewhere[] = {
        {"gap between the columns", PanelClientX(p, 100), 50},
        {"over another button", PanelClientX(p, 10), 70},   // "zoom out", never pressed
        {"on the x2 edge of the pressed button", PanelClientX(p, 85), 50},
        {"below the panel", PanelClientX(p, 10), 251},
        {"in the view", 20, 60},
    };
    Mouse(p, MessageKind::LeftButtonDown, pressX, pressY);
    EXPECT_NE(PanelPixels(p), clean) << "the press draws its highlight";
    for (const Release& r : elsewhere) {
        Mouse(p, MessageKind::LeftButtonUp, r.x, r.y);
        EXPECT_EQ(p.view.ZoomScale, zoom) << r.where;
        EXPECT_EQ(StateOf(p, Row::ZoomIn), 0) << r.where;
        EXPECT_EQ(StateOf(p, Row::ZoomOut), 0) << r.where;
        EXPECT_EQ(p.panel.PendingCommand, 0) << r.where;
        EXPECT_EQ(PanelPixels(p), clean) << r.where << ": the release redraws the panel without the highlight";
    }
    // The mark stays, so a later release over the button fires it once.
    Mouse(p, MessageKind::LeftButtonUp, pressX, pressY);
    EXPECT_EQ(p.view.ZoomScale, zoom * 1.2f);
    Mouse(p, MessageKind::LeftButtonUp, pressX, pressY);
    EXPECT_EQ(p.view.ZoomScale, zoom * 1.2f);
}

TEST(DispatchPanel, MouseClickOnDrawModelAdvancesTheModelAndBlanksTheNameStrip)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    // "dr. model " covers panel (2, 122) .. (85, 140).
    Mouse(p, MessageKind::LeftButtonDown, PanelClientX(p, 40), 130);
    t->script.presentations.clear();
    Mouse(p, MessageKind::LeftButtonUp, PanelClientX(p, 40), 130);
    EXPECT_EQ(DrawModel(p.panel.buttons), 1);
    ASSERT_FALSE(t->script.presentations.empty());
    const ScriptedPlatform::Presentation last = t->script.presentations.back();
    EXPECT_EQ(last.x, 0);
    EXPECT_EQ(last.y, 0);
    EXPECT_EQ(last.width, p.layout.ViewWidth);
    EXPECT_EQ(last.height, kTitleStripHeight);
    for (int i = 0; i < p.layout.ViewWidth * kTitleStripHeight; ++i)
        ASSERT_EQ(p.screen.TitleStrip[i], 0u) << "pixel " << i;
}

TEST(DispatchKeys, EscapeAndDestroyPostQuitWithCodeZero)
{
    struct Case {
        const char* name;
        Message message;
        bool quits;
    };
    const Case cases[] = {
        {"Escape", Message{MessageKind::KeyDown, VirtualKey::Escape, 0, 0}, true},
        {"window destroyed", Message{MessageKind::Destroy}, true},
        {"Q, a key without a binding", Message{MessageKind::KeyDown, 'Q', 0, 0}, false},
        {"Space", Message{MessageKind::KeyDown, VirtualKey::Space, 0, 0}, false},
    };
    auto t = MakeTestProgram();
    Program& p = **t;
    for (const Case& c : cases) {
        p.shell = ShellState{false, 7};
        HandleMessage(p, c.message);
        EXPECT_EQ(p.shell.quitPosted, c.quits) << c.name;
        EXPECT_EQ(p.shell.exitCode, c.quits ? 0 : 7) << c.name;
    }
}

TEST(DispatchDrag, CustomRotationFollowsTheDragDividedByFour)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    for (int i = 0; i < 3; ++i)
        Key(p, 0x7B);   // F12: "y" -> "x" -> "z" -> "cust"
    ASSERT_EQ(StateOf(p, Row::Rotary), State::RotaryCustom);
    Mouse(p, MessageKind::LeftButtonDown, 500, 300);

    struct Move {
        int x, y;
        uint32_t turnX, turnY;
    };
    const Move moves[] = {
        {540, 300, 10, 0},
        {496, 300, 255, 0},    // -4 as an unsigned 16-bit value, >> 2, & 255
        {500, 260, 0, 246},
        {503, 303, 0, 0},      // less than four pixels turns nothing
        {1524, 300, 0, 0},     // 1024 / 4 = 256 wraps to 0
    };
    for (const Move& m : moves) {
        Mouse(p, MessageKind::MouseMove, m.x, m.y);
        RunTurn(p);
        EXPECT_EQ(p.view.TurnX, m.turnX) << "to (" << m.x << ", " << m.y << ")";
        EXPECT_EQ(p.view.TurnY, m.turnY) << "to (" << m.x << ", " << m.y << ")";
    }
    // The release ends the drag; the angles stay where it left them.
    Mouse(p, MessageKind::MouseMove, 540, 300);
    Mouse(p, MessageKind::LeftButtonUp, 540, 300);
    Mouse(p, MessageKind::MouseMove, 600, 300);
    RunTurn(p);
    EXPECT_EQ(p.view.TurnX, 10u);
}

TEST(DispatchDrag, LeftPressStartsNoRotationDragUnlessCustom)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    Mouse(p, MessageKind::LeftButtonDown, 500, 300);
    Mouse(p, MessageKind::MouseMove, 540, 300);
    EXPECT_EQ(p.input.DragOrigin[0], 0);
    EXPECT_EQ(p.input.DragTurn[0], 0);
}

// The texture scroll written plainly, texel by texel, as the oracle.
void ScrollOracle(std::vector<uint32_t>& t, int dx, int dy)
{
    constexpr int n = kMapSize;
    if (dy > 0)
        for (int r = 0; r <= n - 1 - dy; ++r)
            for (int k = 0; k < n; ++k)
                t[r * n + k] = t[(r + dy) * n + k];
    if (dy < 0)
        for (int r = n - 1; r >= -dy; --r)
            for (int k = 0; k < n; ++k)
                t[r * n + k] = t[(r + dy) * n + k];
    if (dx > 0)
        for (int r = 0; r < n; ++r)
            for (int k = 0; k <= n - 1 - dx; ++k)
                t[r * n + k] = t[r * n + k + dx];
    if (dx < 0)
        for (int r = 0; r < n; ++r)
            for (int k = n - 1; k >= -dx; --k)
                t[r * n + k] = t[r * n + k + dx];
}

std::vector<uint32_t> RandomTexture(uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> t(kMapTexels);
    for (uint32_t& texel : t)
        texel = random();
    return t;
}

TEST(DispatchTextureScroll, RightDragMovesTexelsWithTheMouse)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    const std::vector<uint32_t> before = RandomTexture(1);
    std::memcpy(p.materials.Texture, before.data(), kMapTexels * sizeof(uint32_t));
    Mouse(p, MessageKind::RightButtonDown, 100, 100);
    Mouse(p, MessageKind::MouseMove, 101, 100);
    for (int v = 0; v < kMapSize; ++v) {
        ASSERT_EQ(p.materials.Texture[v * kMapSize], before[v * kMapSize]) << "column 0 keeps its texel, row " << v;
        for (int u = 1; u < kMapSize; ++u)
            ASSERT_EQ(p.materials.Texture[v * kMapSize + u], before[v * kMapSize + u - 1]) << u << ", " << v;
    }
    // Released, the mouse moves the texture no more.
    Mouse(p, MessageKind::RightButtonUp, 101, 100);
    const std::vector<uint32_t> after(p.materials.Texture, p.materials.Texture + kMapTexels);
    Mouse(p, MessageKind::MouseMove, 150, 120);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), p.materials.Texture));
}

TEST(DispatchTextureScroll, EveryStepMatchesThePlainRuleAndHugeStepsStayInside)
{
    // (dx, dy) as the scroll receives them: the last position minus the new one.
    const int steps[][2] = {{1, 0},   {-1, 0},   {0, 1},      {0, -1},    {3, -5},   {-7, 2},    {511, 0},
                            {0, -511}, {512, 0}, {-512, 0},   {0, 512},   {0, -512}, {600, -600}, {-32768, 32767},
                            {65535, 0}, {-200, 513}};
    uint32_t seed = 2;
    for (const auto& s : steps) {
        std::vector<uint32_t> expected = RandomTexture(seed++);
        std::vector<uint32_t> texture = expected;
        ScrollOracle(expected, s[0], s[1]);
        ScrollTexture(texture.data(), s[0], s[1]);
        EXPECT_TRUE(texture == expected) << "step (" << s[0] << ", " << s[1] << ")";
    }
}

TEST(DispatchTextureScroll, ALongRightDragStaysInsideTheTexture)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    std::vector<uint32_t> expected = RandomTexture(40);
    std::memcpy(p.materials.Texture, expected.data(), kMapTexels * sizeof(uint32_t));
    Mouse(p, MessageKind::RightButtonDown, -20000, 20000);
    Mouse(p, MessageKind::MouseMove, 20000, -20000);   // 40,000 texels each way: nothing to move
    Mouse(p, MessageKind::MouseMove, 20100, -20000);   // then 100 to the right
    ScrollOracle(expected, -100, 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.materials.Texture));
}

TEST(DispatchDrag, TextureAreaCornersFollowTheMouseInsideTheHandleLimits)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    Program* pp = &p;
    const int W = p.layout.ViewWidth, H = p.layout.ViewHeight;
    Key(p, 'W');   // "set t.area" -> "on  "
    ASSERT_EQ(StateOf(p, Row::SetTexArea), State::On);
    auto pick = [pp, W](int vx, int vy) -> uint32_t& { return pp->screen.PickBuffer[vy * W + vx]; };
    pick(10, 12) = kCorner2HandleId;
    pick(40, 50) = kCorner1HandleId;

    struct Move {
        int x, y;
        float cx, cy;
    };
    const Move moves[] = {
        {31, 70, 30.f, 40.f},                         // view point (x - 1, y - 30)
        {-100, -100, 6.f, 6.f},
        {5000, 5000, float(W - 6), float(H - 6)},
        {7, 36, 6.f, 6.f},
        {8, 37, 7.f, 7.f},
        {W - 5, H + 24, float(W - 6), float(H - 6)},
        {-32768, 32767, 6.f, float(H - 6)},
    };
    struct Grab {
        int vx, vy;
        int corner;
    };
    const Grab grabs[] = {{10, 12, 1}, {40, 50, 0}};
    for (const Grab& g : grabs) {
        const float other[2] = {p.input.TexAreaCorners[1 - g.corner][0], p.input.TexAreaCorners[1 - g.corner][1]};
        Mouse(p, MessageKind::LeftButtonDown, g.vx + 1, g.vy + 30);
        for (const Move& m : moves) {
            Mouse(p, MessageKind::MouseMove, m.x, m.y);
            EXPECT_EQ(p.input.TexAreaCorners[g.corner][0], m.cx) << "corner " << g.corner + 1 << " to " << m.x;
            EXPECT_EQ(p.input.TexAreaCorners[g.corner][1], m.cy) << "corner " << g.corner + 1 << " to " << m.y;
        }
        EXPECT_EQ(p.input.TexAreaCorners[1 - g.corner][0], other[0]);
        EXPECT_EQ(p.input.TexAreaCorners[1 - g.corner][1], other[1]);
        Mouse(p, MessageKind::LeftButtonUp, 20, 40);
        Mouse(p, MessageKind::MouseMove, 50, 50);
        EXPECT_EQ(p.input.TexAreaCorners[g.corner][0], 6.f) << "released, the corner stays";
        EXPECT_EQ(p.input.TexAreaCorners[g.corner][1], float(H - 6)) << "released, the corner stays";
    }
}

TEST(DispatchDrag, CornerHandlesAreOnlyGrabbedWhileTheTextureAreaIsShown)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    const int W = p.layout.ViewWidth;
    p.screen.PickBuffer[12 * W + 10] = kCorner2HandleId;
    ASSERT_EQ(StateOf(p, Row::SetTexArea), State::Off);
    const float before[2] = {p.input.TexAreaCorners[1][0], p.input.TexAreaCorners[1][1]};
    Mouse(p, MessageKind::LeftButtonDown, 11, 42);
    Mouse(p, MessageKind::MouseMove, 30, 60);
    EXPECT_EQ(p.input.cornerGrab, CornerGrab::None);
    EXPECT_EQ(p.input.TexAreaCorners[1][0], before[0]);
    EXPECT_EQ(p.input.TexAreaCorners[1][1], before[1]);
}

} // namespace

// Key L switches model 21 on and off; "dr. model" keeps its 21 states and a
// press of it goes back to the cycle. The name strip names what is drawn.
TEST(DispatchKeys, KeyLSwitchesFileColoursBesideTheCycle)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    const int model = DrawModel(p.panel.buttons);
    Key(p, 'L');
    EXPECT_TRUE(p.view.fileColours);
    EXPECT_EQ(DrawModel(p.panel.buttons), model);
    t->script.texts.clear();
    RunTurn(p);
    PresentTurn(p);
    ASSERT_FALSE(t->script.texts.empty());
    EXPECT_EQ(t->script.texts.back().rfind("File colours", 0), 0u) << t->script.texts.back();
    Key(p, 'L');
    EXPECT_FALSE(p.view.fileColours);
    Key(p, 'L');
    Key(p, VirtualKey::Space);       // "dr. model"
    EXPECT_FALSE(p.view.fileColours);
    EXPECT_EQ(DrawModel(p.panel.buttons), model + 1);
    // The cycle still has 21 states: from 20 it comes back to 0.
    RowOf(p.panel.buttons, Row::DrawModel).state = 20;
    Key(p, VirtualKey::Space);
    EXPECT_EQ(DrawModel(p.panel.buttons), 0);
}

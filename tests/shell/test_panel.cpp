// The button table: layout, key lookup, state cycling, hit testing, drawing.
#include "platform/panel_font.h"
#include "platform/platform_scripted.h"
#include "shell/panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

struct PanelFixture : ::testing::Test {
    std::unique_ptr<Panel> panel = std::make_unique<Panel>();
    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
    static constexpr int kScreenWidth = 1920;

    void SetUp() override { InitButtonTable(panel->buttons); }
    uint8_t StateOf(Row r) const { return ButtonState(panel->buttons, r); }
    void Key(uint16_t code) { PressPanelByKey(*panel, platform, kScreenWidth, code); }
};

} // namespace

TEST_F(PanelFixture, TableShape)
{
    const ButtonTable& t = panel->buttons;
    EXPECT_EQ(t.endMarker, kButtonTableEndMarker);
    for (int i = 0; i < kButtonRowCount; ++i) {
        const ButtonRow& r = t.rows[i];
        EXPECT_EQ(r.id, i + 1);
        EXPECT_EQ(r.pressed, 0);
        EXPECT_EQ(r.label[10], 0);
        EXPECT_EQ(std::strlen(r.label), 10u);
        EXPECT_LT(r.state, r.count);
        EXPECT_LT(r.x1, r.x2);
        EXPECT_LT(r.y1, r.y2);
    }
    EXPECT_STREQ(RowOf(t, Row::DisplaceScope).label, "t&d wh|pos");
    EXPECT_STREQ(RowOf(t, Row::PipeSegments).valueNames[StateOf(Row::PipeSegments)], " 8  ");
    EXPECT_EQ(StateOf(Row::MotionBlur), State::Off);
    EXPECT_EQ(StateOf(Row::RunStop), State::Run);
    EXPECT_EQ(StateOf(Row::ApproxTolerance), 1);
    EXPECT_EQ(RowOf(t, Row::NextMergeEdit).key, 0x16);
}

TEST_F(PanelFixture, SharedKeysPressOnlyTheirFirstRow)
{
    struct Case {
        uint16_t key;
        Row pressed;
        Row untouched;
    };
    const Case cases[] = {
        {0x46, Row::DisplaceFactor, Row::DisplaceScope},  // F
        {0x49, Row::PipeSegments, Row::PipeCurveKind},    // I
        {0x48, Row::RemoveUnused, Row::NextMergeEdit},    // H
        {0x6B, Row::ZoomIn, Row::ZoomOut},                // keypad +
    };
    for (const Case& c : cases) {
        SetUp();
        const uint8_t before = StateOf(c.pressed), other = StateOf(c.untouched);
        Key(c.key);
        EXPECT_EQ(panel->PendingCommand, int(c.pressed));
        EXPECT_NE(StateOf(c.pressed), before);
        EXPECT_EQ(StateOf(c.untouched), other);
    }
    SetUp();
    Key(0x46);
    Key(0x46);
    EXPECT_STREQ(RowOf(panel->buttons, Row::DisplaceFactor).valueNames[StateOf(Row::DisplaceFactor)], "3   ");
}

TEST_F(PanelFixture, StatesWrapAtTheirCount)
{
    for (int i = 0; i < 21; ++i)
        Key(0x20);
    EXPECT_EQ(DrawModel(panel->buttons), 0);
    for (int i = 0; i < 254; ++i)
        Key(0x55);      // U: "rand. shd."
    EXPECT_EQ(StateOf(Row::RandomShading), 254);
    Key(0x55);
    EXPECT_EQ(StateOf(Row::RandomShading), 0);
    EXPECT_EQ(panel->PendingCommand, int(Row::RandomShading));
    panel->PendingCommand = 0;
    Key(0x99);          // no row
    EXPECT_EQ(panel->PendingCommand, 0);
}

TEST_F(PanelFixture, HitTestExcludesRightAndBottomEdges)
{
    const ButtonRow& r = RowOf(panel->buttons, Row::Rotary);     // (2, 2, 85, 20)
    struct Case {
        int16_t x, y;
        bool inside;
    };
    const Case cases[] = {{2, 2, true}, {84, 19, true}, {85, 10, false}, {10, 20, false},
                          {1, 10, false}, {10, 1, false}, {-1, -1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(HitTest(c.x, c.y, r), c.inside) << c.x << "," << c.y;
}

TEST_F(PanelFixture, MouseReleaseFiresOnlyOverThePressedRow)
{
    // Press "dr. model" then release outside every button: nothing fires.
    PressPanelByMouse(*panel, platform, kScreenWidth, 10, 130);
    EXPECT_EQ(RowOf(panel->buttons, Row::DrawModel).pressed, 1);
    ReleasePanelByMouse(*panel, platform, kScreenWidth, 100, 245);
    EXPECT_EQ(panel->PendingCommand, 0);
    EXPECT_EQ(DrawModel(panel->buttons), 0);
    // The flag stays, so a later release over the row fires it.
    ReleasePanelByMouse(*panel, platform, kScreenWidth, 10, 130);
    EXPECT_EQ(panel->PendingCommand, int(Row::DrawModel));
    EXPECT_EQ(DrawModel(panel->buttons), 1);
    EXPECT_EQ(RowOf(panel->buttons, Row::DrawModel).pressed, 0);
    // A release over a row that was not pressed does nothing.
    panel->PendingCommand = 0;
    ReleasePanelByMouse(*panel, platform, kScreenWidth, 10, 130);
    EXPECT_EQ(panel->PendingCommand, 0);
    // Presses present the panel at the window's top right.
    ASSERT_FALSE(script.presentations.empty());
    EXPECT_EQ(script.presentations.back().x, kScreenWidth - 400);
}

TEST_F(PanelFixture, DrawingOutlinesLabelsAndHighlight)
{
    DrawPanel(*panel);
    const uint32_t* bmp = panel->PanelBitmap;
    auto at = [&](int x, int y) { return bmp[y * kPanelWidth + x]; };
    // The outline covers x1..x2 and y1..y2 inclusive, corners included.
    for (auto [x, y] : {std::pair{2, 2}, {85, 2}, {2, 20}, {85, 20}, {40, 2}, {2, 11}, {85, 11}, {40, 20}})
        EXPECT_EQ(at(x, y), 0x0000FF00u) << x << "," << y;
    EXPECT_EQ(at(86, 2), 0u);
    // Text pixels are white, and only where the font has ink.
    int white = 0;
    for (int y = 2; y < 18; ++y)
        for (int x = 5; x < 85; ++x)
            white += at(x, y) == 0x00FFFFFFu;
    EXPECT_GT(white, 30);
    // The value name of "rotary" ("y   ") starts 93 pixels right of x1.
    int valueInk = 0;
    for (int y = 2; y < 18; ++y)
        for (int x = 95; x < 103; ++x)
            valueInk += at(x, y) == 0x00FFFFFFu;
    EXPECT_GT(valueInk, 3);
    // The press highlight is inset by two pixels, and a redraw removes it.
    PressPanelByMouse(*panel, platform, kScreenWidth, 10, 10);
    EXPECT_EQ(at(4, 4), 0x0000FF00u);
    EXPECT_EQ(at(83, 18), 0x0000FF00u);
    DrawPanel(*panel);
    EXPECT_NE(at(4, 4), 0x0000FF00u);
}

TEST(PanelFont, CoversTheLabelCharacters)
{
    const char* texts[] = {"rotary", "t&d wh|pos", "Lp Bez/Bsp", "Norm. care", "0123456789"};
    for (const char* t : texts)
        for (const char* c = t; *c; ++c) {
            if (*c == ' ')
                continue;
            int ink = 0;
            for (int r = 0; r < kPanelFontCellHeight; ++r)
                ink += 8 - __builtin_popcount(PanelFontRow(uint8_t(*c), r));
            EXPECT_GT(ink, 0) << "no glyph for '" << *c << "'";
        }
    for (int r = 0; r < kPanelFontCellHeight; ++r)
        EXPECT_EQ(PanelFontRow(' ', r), 0xFF);
}

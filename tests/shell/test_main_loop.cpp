// Start-up layout and buffers, and one turn of the main loop: the rotation
// rules, what is presented where, the name, the pause.
#include "test_support.h"

#include "shell/dispatch.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void SetState(Program& p, Row r, uint8_t state) { RowOf(p.panel.buttons, r).state = state; }

TEST(StartupLayout, ViewIs400Or402ColumnsNarrowerAnd100RowsLower)
{
    struct Case {
        int screenW, screenH;
        int sw, sh, w, h;
    };
    const Case cases[] = {
        {1366, 768, 1366, 768, 964, 668},    // 966 is not a multiple of 4: two more columns go
        {1280, 800, 1280, 800, 880, 700},
        {1281, 801, 1280, 800, 880, 700},    // odd sizes lose their lowest bit first
        {1920, 1080, 1920, 1080, 1520, 980},
        {1024, 768, 1024, 768, 624, 668},
        {800, 600, 800, 600, 400, 500},
    };
    for (const Case& c : cases) {
        Layout l;
        ASSERT_TRUE(ComputeLayout(l, c.screenW, c.screenH)) << c.screenW << " x " << c.screenH;
        EXPECT_EQ(l.ScreenWidth, c.sw);
        EXPECT_EQ(l.ScreenHeight, c.sh);
        EXPECT_EQ(l.ViewWidth, c.w) << c.screenW;
        EXPECT_EQ(l.ViewHeight, c.h) << c.screenH;
        EXPECT_EQ(l.ViewCentre[0], c.w / 2);
        EXPECT_EQ(l.ViewCentre[1], c.h / 2);
        EXPECT_EQ(l.handleMax[0], c.w - 6);
        EXPECT_EQ(l.handleMax[1], c.h - 6);
    }
    Layout l;
    EXPECT_FALSE(ComputeLayout(l, 403, 768)) << "no column left for the view";
    EXPECT_FALSE(ComputeLayout(l, 1024, 101)) << "no row left for the view";
}

TEST(Startup, ValuesBeforeTheObject)
{
    auto t = MakeTestProgram(1366, 768);
    Program& p = **t;
    EXPECT_EQ(p.view.ZoomScale, 334.f);
    EXPECT_EQ(p.input.TexAreaCorners[0][0], 7.f);
    EXPECT_EQ(p.input.TexAreaCorners[0][1], 7.f);
    EXPECT_EQ(p.input.TexAreaCorners[1][0], 957.f);
    EXPECT_EQ(p.input.TexAreaCorners[1][1], 661.f);
    EXPECT_EQ(p.view.TurnX, 0u);
    EXPECT_EQ(p.view.TurnY, 0u);
    EXPECT_EQ(p.view.TurnZ, 0u);
    EXPECT_EQ(p.mesh.MergedVertexCount, 0);
    EXPECT_EQ(p.input.DragOrigin[0], 0);
}

// A start-up buffer that cannot be had stops the program before it runs:
// the message once, and nothing left reserved.
TEST(Startup, AnyMissingBufferEndsStartupWithMemoryFail)
{
    for (long failing = 0; failing < 8; ++failing) {
        ScriptedPlatform script;
        script.failReservationNumber = failing;
        Platform platform = MakeScriptedPlatform(script);
        auto p = std::make_unique<Program>();
        EXPECT_FALSE(InitProgram(*p, platform, 480, 180)) << "reservation " << failing;
        ASSERT_EQ(script.errors.size(), 1u) << "reservation " << failing;
        EXPECT_EQ(script.errors[0], "Memory fail.");
        ShutdownProgram(*p);
        EXPECT_EQ(script.blocksOutstanding, 0) << "reservation " << failing;
    }
}

TEST(MainLoopTurn, RotationRules)
{
    struct Case {
        const char* name;
        uint8_t rotary, runStop, editMesh, longPipe;
        uint32_t x, y, z;        // angles after one turn from (x, y, z) = (5, 255, 9)
    };
    const Case cases[] = {
        {"y, running; TurnY wraps", State::RotaryY, State::Run, State::EditOff, State::PipeOff, 5, 0, 9},
        {"x, running", State::RotaryX, State::Run, State::EditOff, State::PipeOff, 6, 255, 9},
        {"z, running", State::RotaryZ, State::Run, State::EditOff, State::PipeOff, 5, 255, 10},
        {"stopped", State::RotaryY, State::Stop, State::EditOff, State::PipeOff, 5, 255, 9},
        {"editing vertices", State::RotaryX, State::Run, State::EditVertex, State::PipeOff, 5, 255, 9},
        {"editing edges", State::RotaryZ, State::Run, State::EditEdge, State::PipeOff, 5, 255, 9},
        // The drag (40, -8) >> 2 sets x and y; z stays.
        {"cust", State::RotaryCustom, State::Run, State::EditOff, State::PipeOff, 10, 254, 9},
        {"pipe edited, rotary y", State::RotaryY, State::Run, State::EditOff, State::PipeEdit, 10, 254, 9},
        {"pipe built, rotary y", State::RotaryY, State::Run, State::EditOff, State::PipeCalc, 5, 0, 9},
    };
    auto t = MakeTestProgram();
    Program& p = **t;
    for (const Case& c : cases) {
        SetState(p, Row::Rotary, c.rotary);
        SetState(p, Row::RunStop, c.runStop);
        SetState(p, Row::EditMesh, c.editMesh);
        SetState(p, Row::LongPipe, c.longPipe);
        p.view.TurnX = 5;
        p.view.TurnY = 255;
        p.view.TurnZ = 9;
        p.input.DragTurn[0] = uint16_t(40 >> 2);
        p.input.DragTurn[1] = uint16_t(uint16_t(-8) >> 2);
        RunTurn(p);
        EXPECT_EQ(p.view.TurnX, c.x) << c.name;
        EXPECT_EQ(p.view.TurnY, c.y) << c.name;
        EXPECT_EQ(p.view.TurnZ, c.z) << c.name;
    }
}

TEST(MainLoopTurn, AFullTurnTakes256Frames)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    for (int i = 0; i < 255; ++i)
        RunTurn(p);
    EXPECT_EQ(p.view.TurnY, 255u);
    RunTurn(p);
    EXPECT_EQ(p.view.TurnY, 0u);
}

TEST(MainLoopTurn, EditingClearsStalePickIds)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    p.screen.PickBuffer[5 * p.screen.W + 7] = 0x1234;
    SetState(p, Row::EditMesh, State::EditVertex);
    RunTurn(p);
    EXPECT_EQ(p.screen.PickBuffer[5 * p.screen.W + 7], 0u);
}

TEST(MainLoopTurn, PresentsTheViewThenThePanelThenPrintsThe36CharacterName)
{
    auto t = MakeTestProgram(1366, 768);
    Program& p = **t;
    for (int model : {0, 1, 13, 20}) {
        SetState(p, Row::DrawModel, uint8_t(model));
        t->script.presentations.clear();
        t->script.texts.clear();
        PresentTurn(p);
        ASSERT_EQ(t->script.presentations.size(), 2u);
        const auto& view = t->script.presentations[0];
        const auto& panel = t->script.presentations[1];
        EXPECT_EQ(view.x, 0);
        EXPECT_EQ(view.y, 30);
        EXPECT_EQ(view.width, 964);
        EXPECT_EQ(view.height, 668);
        EXPECT_EQ(panel.x, 966);
        EXPECT_EQ(panel.y, 0);
        EXPECT_EQ(panel.width, 400);
        EXPECT_EQ(panel.height, 250);
        ASSERT_EQ(t->script.texts.size(), 1u);
        EXPECT_EQ(t->script.texts[0].size(), 36u) << "model " << model;
    }
    // Trailing blanks are printed, so a short name covers a longer one.
    EXPECT_EQ(t->script.texts[0], std::string("Depth peeling transparency          "));
    SetState(p, Row::DrawModel, 5);
    PresentTurn(p);
    EXPECT_EQ(t->script.texts.back(), std::string("Texture Maping                      "));
}

TEST(MainLoopTurn, SleepsUnlessFullSpeedOrEditing)
{
    struct Case {
        uint8_t speed, editMesh;
        bool sleeps;
    };
    const Case cases[] = {
        {State::SpeedIdle, State::EditOff, true},   {State::SpeedFull, State::EditOff, false},
        {State::SpeedIdle, State::EditVertex, false}, {State::SpeedIdle, State::EditFace, false},
        {State::SpeedFull, State::EditEdge, false},
    };
    auto t = MakeTestProgram();
    Program& p = **t;
    for (const Case& c : cases) {
        SetState(p, Row::Speed, c.speed);
        SetState(p, Row::EditMesh, c.editMesh);
        EXPECT_EQ(TurnSleeps(p), c.sleeps) << int(c.speed) << ", " << int(c.editMesh);
    }
    // "speed" goes to "full" with S.
    SetState(p, Row::EditMesh, State::EditOff);
    SetState(p, Row::Speed, State::SpeedIdle);
    HandleMessage(p, Message{MessageKind::KeyDown, 'S', 0, 0});
    EXPECT_FALSE(TurnSleeps(p));
}

} // namespace

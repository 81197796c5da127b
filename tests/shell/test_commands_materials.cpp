// The commands that change the view scale, the materials, the lights and
// the values later tools read.
#include "materials/random.h"
#include "shell/dispatch.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void PressKey(Program& p, uint16_t key) { HandleMessage(p, Message{MessageKind::KeyDown, key, 0, 0}); }

} // namespace

TEST(MaterialCommands, ZoomMultipliesInFloat)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    const float start = p.view.ZoomScale;
    EXPECT_EQ(start, float(p.layout.ViewHeight / 2));
    PressKey(p, 0x72);      // F3
    EXPECT_EQ(p.view.ZoomScale, start * 1.2f);
    PressKey(p, 0x6D);      // keypad -
    EXPECT_EQ(p.view.ZoomScale, start * 1.2f * 0.8f);
}

TEST(MaterialCommands, ValuesSetByState)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    EXPECT_EQ(p.input.DisplaceFactor, 5800);
    const int32_t factors[] = {13000, 30000, 60000, 6800, 13000};
    for (int32_t f : factors) {
        PressKey(p, 0x46);      // F
        EXPECT_EQ(p.input.DisplaceFactor, f);
    }
    EXPECT_EQ(p.input.KeyColour, 0x00FFFFFFu);
    PressKey(p, 0x43);          // C
    EXPECT_EQ(p.input.KeyColour, 0u);
    PressKey(p, 0x43);
    EXPECT_EQ(p.input.KeyColour, 0x00FFFFFFu);
    // "Lp quality" shares I with earlier rows, so it is pressed with the mouse.
    EXPECT_EQ(p.input.PipeQuality, 12);
    ButtonRow& quality = RowOf(p.panel.buttons, Row::PipeQuality);
    const int16_t x = int16_t(p.layout.ScreenWidth - 400 + quality.x1 + 1), y = int16_t(quality.y1 + 1);
    HandleMessage(p, Message{MessageKind::LeftButtonDown, 0, x, y});
    HandleMessage(p, Message{MessageKind::LeftButtonUp, 0, x, y});
    EXPECT_EQ(p.input.PipeQuality, 8);
}

TEST(MaterialCommands, TextureAndBumpCommands)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    EXPECT_EQ(p.materials.Texture[16], 0x00FF0000u) << "stripes at start-up";
    PressKey(p, 0x76);          // F7: texture -> xor
    EXPECT_EQ(p.materials.Texture[MapIndex(0, 255)], 0x00FFFFFFu);
    PressKey(p, 0x76);          // -> white; bumps still "rand"
    EXPECT_EQ(p.materials.Texture[12345], 0xFFFFFFFFu);
    PressKey(p, 0x75);          // F6: bumps -> "tex ": white gives 255 everywhere
    for (uint8_t h : p.materials.BumpMap)
        ASSERT_EQ(h, 255);
    PressKey(p, 0x76);          // -> stripes, bump map rebuilt from them
    EXPECT_EQ(p.materials.Texture[16], 0x00FF0000u);
    EXPECT_LT(p.materials.BumpMap[MapIndex(5, 20)], 255);
}

TEST(MaterialCommands, RandomLightRebuildsBothMaps)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    const uint32_t lightBefore = p.lights.LightMap[MapIndex(300, 300)];
    const uint32_t envBefore = p.lights.EnvMap[MapIndex(256, 256)];
    const uint16_t state = p.materials.RandomState;
    PressKey(p, 0x09);          // Tab
    EXPECT_NE(p.materials.RandomState, state);
    EXPECT_NE(p.lights.LightMap[MapIndex(300, 300)], lightBefore);
    EXPECT_NE(p.lights.EnvMap[MapIndex(256, 256)], envBefore);
    for (const LightRecord& r : p.lights.LightTable) {
        const Float3 d = r.direction;
        EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.f, 0.001f) << "normalised after the draw";
    }
}

TEST(MaterialCommands, RandomShadingReseedsFromTheCounter)
{
    auto t = MakeTestProgram(480, 180, 77);
    Program& p = **t;
    PressKey(p, 0x55);          // U
    uint16_t replay = SeedFromTimeStamp(77);
    EXPECT_EQ(p.lights.SpotLight.x, float(RandomInRange(replay, -1000, 1000)));
    EXPECT_EQ(p.lights.SpotLight.y, float(RandomInRange(replay, -1000, 1000)));
    EXPECT_EQ(p.lights.SpotLight.z, -900.f);
}

// Model 21 in the frame: points, clay, the file's colours, the up axis and
// the camera.
#include "render/file_colours.h"
#include "render/model_traits.h"
#include "scene/view.h"
#include "scene/camera.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

uint32_t PixelAt(const Program& p, int x, int y) { return p.screen.FrameBuffer[size_t(y) * p.screen.W + size_t(x)]; }

int Drawn(const Program& p)
{
    const size_t n = size_t(p.screen.W) * p.screen.H;
    return int(std::count_if(p.screen.FrameBuffer, p.screen.FrameBuffer + n, [](uint32_t c) { return c != 0; }));
}

void DrawModel(Program& p, int model)
{
    p.view.fileColours = model == kFileColoursModel;
    if (model < kCycledModelCount)
        RowOf(p.panel.buttons, Row::DrawModel).state = uint8_t(model);
    RenderFrame(p);
}

// A cube of eight corners, twelve faces.
void SetCube(Program& p)
{
    std::vector<Float3> v;
    for (int i = 0; i < 8; ++i)
        v.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
    const std::vector<Face> f = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                 {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    SetTestMesh(p, v, f);
}

} // namespace

// An object of points alone: model 21 draws round dots at the projected
// points in their colours, the vertex model its white pixels, and no other
// model draws anything or fails.
TEST(FileColours, PointObjectsDrawTheirPoints)
{
    auto t = MakeTestProgram(560, 260);
    Program& p = **t;
    const std::vector<Float3> points = {{-1, -1, 0}, {1, 0.5f, 0}, {0, 1, 0.5f}};
    SetTestMesh(p, points, {});
    ASSERT_EQ(p.mesh.FaceCount, 0);
    p.view.ZoomScale = 40;      // the fitted points inside the view
    p.mesh.look.pointColours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    DrawModel(p, kFileColoursModel);
    const uint32_t expected[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) {
        const Float3 s = p.mesh.ViewPositions[i];
        const int x = int(std::lround(s.x)), y = int(std::lround(s.y));
        EXPECT_EQ(PixelAt(p, x, y), expected[i]) << i;
        EXPECT_EQ(PixelAt(p, x + 1, y), expected[i]) << i;       // a dot, not a pixel
    }
    const int dots = Drawn(p);
    EXPECT_GT(dots, 3 * 9);
    DrawModel(p, 14);
    EXPECT_EQ(Drawn(p), 3);
    for (int model = 0; model < kCycledModelCount; ++model) {
        if (model == 14)
            continue;
        DrawModel(p, model);
        EXPECT_EQ(Drawn(p), 0) << model;
    }
}

// Without colours of its own the object is clay: a neutral grey, lit.
TEST(FileColours, ObjectsWithoutColoursAreClayGrey)
{
    auto t = MakeTestProgram(560, 260);
    Program& p = **t;
    SetCube(p);
    p.view.TurnY = 20;
    p.view.TurnX = 30;
    DrawModel(p, kFileColoursModel);
    const uint32_t c = PixelAt(p, p.screen.W / 2, p.screen.H / 2);
    const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
    EXPECT_GT(r, 60);
    EXPECT_GE(r, g);
    EXPECT_GE(g, b);
    EXPECT_LT(r - b, 30);
}

// Corner colours and a textured material come through; the design's
// models draw exactly what they drew before the colours came.
TEST(FileColours, TheFilesColoursShowInModel21Only)
{
    auto t = MakeTestProgram(560, 260);
    Program& p = **t;
    SetCube(p);
    p.view.TurnY = 20;
    p.view.TurnX = 30;
    std::vector<std::vector<uint32_t>> before;
    for (int model = 0; model < kCycledModelCount; ++model) {
        DrawModel(p, model);
        before.emplace_back(p.screen.FrameBuffer, p.screen.FrameBuffer + size_t(p.screen.W) * p.screen.H);
    }
    MeshLook& look = p.mesh.look;
    for (int32_t f = 0; f < p.mesh.FaceCount * 3; ++f) {
        look.cornerColours.push_back({40, 90, 255, 255});
        look.cornerUvs.push_back({0.25f, 0.25f});
    }
    auto texture = std::make_shared<LookTexture>();
    texture->width = texture->height = 2;
    texture->texels = {{255, 255, 0, 255}, {255, 255, 0, 255}, {255, 255, 0, 255}, {255, 255, 0, 255}};
    look.textures = {texture};
    LookMaterial textured;
    textured.texture = 0;
    look.materials = {textured, LookMaterial{}};
    for (int32_t f = 0; f < p.mesh.FaceCount; ++f)
        look.faceMaterials.push_back(uint16_t(f >= 6));     // the second half plain
    for (int model = 0; model < kCycledModelCount; ++model) {
        DrawModel(p, model);
        EXPECT_TRUE(std::equal(before[size_t(model)].begin(), before[size_t(model)].end(), p.screen.FrameBuffer))
            << model;
    }
    DrawModel(p, kFileColoursModel);
    int blue = 0, green = 0;
    const size_t n = size_t(p.screen.W) * p.screen.H;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p.screen.FrameBuffer[i];
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        blue += b > r + 40 && b > g + 20;           // the corner colour alone
        green += g > r + 40 && g > b + 40;          // yellow texture x blue-green corners
    }
    EXPECT_GT(blue, 100);
    EXPECT_GT(green, 100);
}

// A foreign file stands on its up axis in the turned view: its up is the
// screen's up at turn 0. A 3DS object (no source) keeps the classic view.
TEST(FileColours, ForeignObjectsStandOnTheirUpAxis)
{
    auto t = MakeTestProgram(560, 260);
    Program& p = **t;
    SetTestMesh(p, {{0, 1, 0}, {0.1f, 0, 0}, {-0.1f, 0, 0}, {0, 0, 1}}, {{0, 1, 2}, {1, 3, 2}});
    const float centreY = float(p.screen.H / 2);
    RenderFrame(p);
    EXPECT_GT(p.mesh.ViewPositions[0].y, centreY);      // y grows downwards: +Y is drawn below
    p.mesh.look.source = ObjectSource::Gltf;
    RenderFrame(p);
    EXPECT_LT(p.mesh.ViewPositions[0].y, centreY);      // +Y up
    EXPECT_LT(p.mesh.ViewPositions[3].z, 0.f);          // +Z, the front, towards the viewer
    p.mesh.look.source = ObjectSource::Stl;             // CAD: +Z up
    RenderFrame(p);
    EXPECT_LT(p.mesh.ViewPositions[3].y, centreY);
    p.view.haveUp = true;
    p.view.up = UpAxis::NegY;
    RenderFrame(p);
    EXPECT_GT(p.mesh.ViewPositions[0].y, centreY);
}

// Model 20 on stacked faces: many copies of one triangle (every depth a tie)
// and crossing stacks draw the pictures of the full-length insertion.
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// FNV-1a over the view's pixels.
uint64_t PictureHash(const Program& p)
{
    uint64_t h = 0xCBF29CE484222325ull;
    const size_t n = size_t(p.screen.W) * size_t(p.screen.H);
    for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) {
            h ^= (p.screen.FrameBuffer[i] >> (8 * b)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    return h;
}

enum class Stack { Copies, Crossing, Staircase };
constexpr int kStairLevels = 13;       // more depths than ranks drawn

// `count` faces: copies of one triangle, or a cycle of a triangle, one
// tilted through it and an exact twin of the first on vertices of its own
// (equal depths from other vertices), in both windings; or a staircase of
// thirteen depths, each taken many times.
void SetStackedMesh(Program& p, Stack kind, int count)
{
    std::vector<Float3> v = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    std::vector<Face> f;
    if (kind == Stack::Copies) {
        for (int i = 0; i < count; ++i)
            f.push_back({0, 1, 2});
    } else if (kind == Stack::Staircase) {
        // Levels far apart in depth, visited out of order, each many times.
        v.clear();
        for (int l = 0; l < kStairLevels; ++l) {
            const float z = -1.f + 2.f * float(l) / float(kStairLevels - 1);
            v.insert(v.end(), {{-1, -1, z}, {1, -1, z}, {0, 1, z}});
        }
        for (int i = 0; i < count; ++i) {
            const int base = 3 * ((i * 5) % kStairLevels);
            f.push_back(i % 2 ? Face{base, base + 1, base + 2} : Face{base, base + 2, base + 1});
        }
    } else {
        v.insert(v.end(), {{-1, -0.8f, -0.6f}, {1, -0.8f, 0.6f}, {0, 0.9f, 0.1f}});
        v.insert(v.end(), {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}});
        for (int i = 0; i < count; ++i) {
            const int base = 3 * (i % 3);
            f.push_back(i % 2 ? Face{base, base + 1, base + 2} : Face{base, base + 2, base + 1});
        }
    }
    SetTestMesh(p, v, f);
}

TEST(StackedLayers, PicturesOfTheFullInsertion)
{
    struct Case {
        Stack kind;
        int count;
        uint64_t hash;      // the picture of the insertion over every slot of the count
    };
    // Faces on the same three vertices in both windings give those vertices
    // the normal (0, 0, 0), which the lighting keeps at (0, 0, 0).
    const Case cases[] = {
        {Stack::Copies, 1, 0xE96A8B5B1656D0EFull},    {Stack::Copies, 2, 0x70F8E7CB9354B1CDull},
        {Stack::Copies, 10, 0x52316E7FB55F5BFAull},   {Stack::Copies, 11, 0x05996D29A768787Cull},
        {Stack::Copies, 255, 0x0391796702BBF5AFull},  {Stack::Copies, 5000, 0x0391796702BBF5AFull},
        {Stack::Crossing, 11, 0xD331ADFA5256DE63ull}, {Stack::Crossing, 255, 0x26DA50F8280FBAA7ull},
        {Stack::Crossing, 5000, 0x29EED4A41FE07EA1ull},
        {Stack::Staircase, 11, 0x0DC2E469603A5F93ull}, {Stack::Staircase, 255, 0xBE2EC5C3D8367564ull},
        {Stack::Staircase, 5000, 0x01152552904F605Full},
    };
    auto t = MakeTestProgram(560, 220, 7);
    Program& p = **t;
    RowOf(p.panel.buttons, Row::DrawModel).state = 20;
    for (const Case& c : cases) {
        SetStackedMesh(p, c.kind, c.count);
        p.view.TurnY = 20;
        p.view.TurnX = 10;
        RenderFrame(p);
        EXPECT_EQ(PictureHash(p), c.hash) << "kind " << int(c.kind) << ", " << c.count << " faces";
        EXPECT_TRUE(t->script.errors.empty());
    }
}

} // namespace

// DrawLine's runs, GouraudLine and TexturedLine, and the per-edge and
// per-vertex dispatch of the line and point models.
#include "materials/lights.h"
#include "materials/textures.h"
#include "render/draw_faces.h"
#include "render/line_models.h"
#include "render/lines.h"
#include "render/view_corners.h"
#include "scene/mesh.h"
#include "test_fill_canvas.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string LineMask(int x0, int y0, int x1, int y1, int w, int h)
{
    Canvas cv(w, h);
    DrawLine(x0, y0, x1, y1, LineTarget{cv.frame.data(), w}, 0xFFFFFF);
    return cv.Mask(0, h);
}

TEST(DrawLine, RowsOfRuns)
{
    struct Case {
        int x0, y0, x1, y1;
        const char* rows;   // a 16 x 6 bitmap
    } cases[] = {
        {10, 5, 14, 5, "................|................|................|................|................|..........####.."},
        {14, 5, 10, 5, "................|................|................|................|................|..........####.."},
        {10, 5, 10, 5, "................|................|................|................|................|..........#....."},
        {0, 0, 0, 3, "#...............|#...............|#...............|#...............|................|................"},
        // slope 8 x 65536 / 2 = 262144: four columns per row.
        {0, 0, 8, 1, "####............|....####........|................|................|................|................"},
        {8, 1, 0, 0, "####............|....####........|................|................|................|................"},
        // Leftward: the runs of consecutive rows touch and advance by dx in total.
        {12, 0, 3, 2, ".........###....|......###.......|...###..........|................|................|................"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineMask(c.x0, c.y0, c.x1, c.y1, 16, 6), c.rows) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
}

GouraudLineEnd GEnd(int x, int y, float b, float g, float r) { return GouraudLineEnd{x, y, {b, g, r, 1.f}}; }

// GouraudLine visits DrawLine's pixels (steps 3 to 5 of its rule reach the
// same runs for rows and for a single row), whatever the direction.
TEST(GouraudLine, CoversDrawLinePixels)
{
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> x(0, 31), y(0, 15);
    for (int trial = 0; trial < 2000; ++trial) {
        const int x0 = x(rng), y0 = y(rng), x1 = x(rng), y1 = trial % 5 ? y(rng) : y0;
        Canvas plain(32, 16), shaded(32, 16);
        DrawLine(x0, y0, x1, y1, LineTarget{plain.frame.data(), 32}, 1);
        GouraudLine(GEnd(x0, y0, 0, 0, 0), GEnd(x1, y1, 0, 0, 0), LineTarget{shaded.frame.data(), 32});
        ASSERT_EQ(plain.Mask(0, 16), shaded.Mask(0, 16)) << x0 << "," << y0 << " " << x1 << "," << y1;
    }
}

TEST(GouraudLine, ColourStartsAtTheUpperEndAndIsClamped)
{
    // Upper end (2, 1), lower (4, 6): the first pixel is the upper end's
    // colour, clamped per channel, with byte 3 = 1; the colour then moves
    // about 1/5 of the difference per pixel.
    Canvas cv(8, 8);
    GouraudLine(GEnd(4, 6, 0, 200, 100), GEnd(2, 1, 300, -20, 100.5f), LineTarget{cv.frame.data(), 8});
    EXPECT_EQ(cv.Pixel(2, 1), 0x016400FFu) << std::hex << cv.Pixel(2, 1) << ": 300 -> 255, -20 -> 0, 100.5 -> 100 (ties to even)";
    const uint32_t second = cv.Pixel(2, 2);
    EXPECT_NEAR(int(second & 0xFF), 240, 1) << "the clamp applies to the written value only";
    EXPECT_NEAR(int((second >> 8) & 0xFF), 24, 1);
    EXPECT_EQ(second >> 24, 1u);
    // Equal ends: one pixel, the end's colour.
    Canvas dot(8, 8);
    GouraudLine(GEnd(3, 3, 10, 20, 30), GEnd(3, 3, 90, 90, 90), LineTarget{dot.frame.data(), 8});
    EXPECT_EQ(dot.Mask(0, 8), "........|........|........|...#....|........|........|........|........");
    EXPECT_EQ(dot.Pixel(3, 3), 0x011E140Au);
}

// A texel table whose entry is its own index, so a pixel shows which texel was read.
std::vector<uint32_t> IndexTable()
{
    std::vector<uint32_t> t(kMapTexels);
    for (int i = 0; i < kMapTexels; ++i)
        t[i] = uint32_t(i);
    return t;
}

TEST(TexturedLine, DrawsNPixelsFromTheFirstEnd)
{
    const std::vector<uint32_t> table = IndexTable();
    struct Case {
        TexturedLineEnd a, b;
        std::vector<std::array<int, 2>> pixels;
    } cases[] = {
        {{5, 5, 0, 0, 0}, {5, 5, 0, 0, 0}, {}},
        {{5, 5, 0, 0, 0}, {9, 5, 0, 0, 0}, {{5, 5}, {6, 5}, {7, 5}, {8, 5}}},
        {{9, 5, 0, 0, 0}, {5, 5, 0, 0, 0}, {{5, 5}, {6, 5}, {7, 5}, {8, 5}}},
        {{3, 2, 0, 0, 0}, {3, 5, 0, 0, 0}, {{3, 2}, {3, 3}, {3, 4}}},
        {{10, 10, 0, 0, 0}, {6, 14, 0, 0, 0}, {{10, 10}, {9, 11}, {8, 12}, {7, 13}}},
        // Steep: x steps (3 x 256) / 6 = 128 per row, so the column moves every other row.
        {{2, 0, 0, 0, 0}, {5, 6, 0, 0, 0}, {{2, 0}, {2, 1}, {3, 2}, {3, 3}, {4, 4}, {4, 5}}},
        // Shallow, ordered by x: from (1, 9) rightwards, y steps -256 / 4 = -64.
        {{5, 8, 0, 0, 0}, {1, 9, 0, 0, 0}, {{1, 9}, {2, 8}, {3, 8}, {4, 8}}},
        // An end outside the view draws nothing.
        {{-1, 5, 0, 0, 0}, {9, 5, 0, 0, 0}, {}},
        {{5, 5, 0, 0, 0}, {16, 5, 0, 0, 0}, {}},
        {{5, 5, 0, 0, 0}, {5, 16, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        Canvas cv(16, 16);
        TexturedLine(c.a, c.b, table.data(), cv.Target());
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                drawn += cv.Depth(x, y) != kDepthClearInt;
        EXPECT_EQ(drawn, int(c.pixels.size())) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        for (auto [x, y] : c.pixels)
            EXPECT_NE(cv.Depth(x, y), kDepthClearInt) << "(" << x << ", " << y << ")";
    }
}

// u, v and depth step by (difference x 256) / n from the first end's values.
TEST(TexturedLine, InterpolatesTexelAndDepth)
{
    const std::vector<uint32_t> table = IndexTable();
    Canvas cv(16, 16);
    TexturedLine({10, 10, 0, 0, 0}, {6, 14, 40, 40, 8}, table.data(), cv.Target());
    const int xs[] = {10, 9, 8, 7};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(cv.Depth(xs[k], 10 + k), 2560 * k);
        EXPECT_EQ(cv.Pixel(xs[k], 10 + k), uint32_t(MapIndex(2 * k, 10 * k)));
    }
}

// Where two lines cross, the one with the smaller depth shows, in either order.
TEST(TexturedLine, NearerLineWinsAtACrossing)
{
    const std::vector<uint32_t> table = IndexTable();
    const TexturedLineEnd h0{0, 5, 10, 7, 0}, h1{12, 5, 10, 7, 0};      // texel 7
    const TexturedLineEnd v0{6, 0, 3, 9, 1}, v1{6, 12, 3, 9, 1};        // texel 512 + 9, nearer
    for (bool horizontalFirst : {true, false}) {
        Canvas cv(16, 16);
        if (horizontalFirst) {
            TexturedLine(h0, h1, table.data(), cv.Target());
            TexturedLine(v0, v1, table.data(), cv.Target());
        } else {
            TexturedLine(v0, v1, table.data(), cv.Target());
            TexturedLine(h0, h1, table.data(), cv.Target());
        }
        EXPECT_EQ(cv.Pixel(6, 5), uint32_t(MapIndex(1, 9)));
        EXPECT_EQ(cv.Pixel(5, 5), 7u);
    }
}

// The dispatch of the line and point models over a small mesh.
struct LineFixture {
    std::unique_ptr<TestProgram> t = MakeTestProgram();
    Program& p = **t;

    void SetVertices(const std::vector<Float3>& positions, const std::vector<Edge>& edges)
    {
        SetTestMesh(p, positions, {Face{0, 0, 0}}, false);
        for (size_t i = 0; i < positions.size(); ++i) {
            p.mesh.ViewPositions[i] = positions[i];
            p.mesh.ViewVertexNormals[i] = Float3{0.2f, -0.6f, -0.77f};
        }
        p.mesh.EdgeCount = int32_t(edges.size());
        for (size_t i = 0; i < edges.size(); ++i)
            p.mesh.Edges[i] = edges[i];
        std::fill(p.screen.FrameBuffer, p.screen.FrameBuffer + size_t(p.screen.W) * p.screen.H, 0u);
        std::fill(p.screen.ZBuffer, p.screen.ZBuffer + size_t(p.screen.W) * p.screen.H, uint32_t(kDepthClearInt));
    }
    // One pass over the whole view, from the per-vertex values a frame computes first.
    void Draw(int model)
    {
        const FrameInputs in{&p.mesh, &p.lights, &p.materials, &p.screen, model};
        ComputeVertexCorners(in, 0, p.mesh.VertexCount);
        DrawFacesMainThread(in);
    }
    uint32_t Pixel(int x, int y) const { return p.screen.FrameBuffer[size_t(y) * p.screen.W + x]; }
    int Lit() const
    {
        return int(std::count_if(p.screen.FrameBuffer, p.screen.FrameBuffer + size_t(p.screen.W) * p.screen.H,
                                 [](uint32_t v) { return v != 0; }));
    }
};

TEST(LineModels, VertexCloudRoundsAndSkipsPointsOutsideTheView)
{
    LineFixture f;
    const float W = float(f.p.screen.W), H = float(f.p.screen.H);
    // W - 0.5 rounds to W (even) and is not drawn; -0.5 rounds to 0 and is.
    f.SetVertices({{W - 0.5f, 3, 0}, {W - 0.51f, 4, 0}, {-0.5f, 5, 0}, {3, H, 0}, {-0.51f, 6, 0}, {2, 2, 1e30f}}, {});
    f.Draw(14);
    EXPECT_EQ(f.Lit(), 3);
    EXPECT_EQ(f.Pixel(f.p.screen.W - 1, 4), 0x00FFFFFFu);
    EXPECT_EQ(f.Pixel(0, 5), 0x00FFFFFFu);
    EXPECT_EQ(f.Pixel(2, 2), 0x00FFFFFFu) << "depth plays no part";
}

TEST(LineModels, WireFramesSkipEdgesLeavingTheView)
{
    LineFixture f;
    const float W = float(f.p.screen.W);
    for (int model : {9, 11, 12, 13}) {
        f.SetVertices({{2, 2, 0}, {10, 2, 0}, {W, 2, 0}, {2, 9, 0}}, {{0, 1}, {1, 2}, {0, 3}});
        f.Draw(model);
        // Edge 1 -> 2 reaches x = W and is skipped. Edge 0 -> 1 gives columns
        // 2 .. 9 of row 2; edge 0 -> 3 rows 2 .. 9 (DrawLine's rows take both
        // ends) or 2 .. 8 (TexturedLine leaves out the second end).
        const bool textured = model == 11 || model == 12;
        EXPECT_EQ(f.Lit(), textured ? 14 : 15) << "model " << model;
        EXPECT_EQ(f.Pixel(2, 9) != 0, !textured) << "model " << model;
        EXPECT_EQ(f.Pixel(10, 2), 0u) << "model " << model;
    }
    f.Draw(13);
    EXPECT_EQ(f.Pixel(5, 2), 0x0000FF00u);
}

// Model 9's end colours come from the LightMap at row round(N.x 255 + 255),
// column round(N.y 255 + 255).
TEST(LineModels, GouraudWireFrameReadsTheLightMapRowFromX)
{
    LineFixture f;
    for (int i = 0; i < kMapTexels; ++i)
        f.p.lights.LightMap[i] = uint32_t(i) & 0xFFFFFF;
    f.SetVertices({{2, 2, 0}, {12, 2, 0}}, {{0, 1}});
    f.Draw(9);
    EXPECT_EQ(f.Pixel(2, 2), (uint32_t(MapIndex(306, 102)) & 0xFFFFFF) | 0x01000000u);
}

// The frame's walk of the line models, region by region, draws what the
// rules draw edge after edge over the whole view: long and short edges in
// every direction, ends outside the view, coinciding ends, depths past the
// 16-bit range, and regions whose borders cut edges.
TEST(LineModels, RegionWalksDrawTheRulesPictures)
{
    LineFixture f;
    const int W = f.p.screen.W, H = f.p.screen.H;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-4.f, float(W) + 4.f), y(-4.f, float(H) + 4.f), z(-40000.f, 40000.f);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    std::uniform_int_distribution<int> texel(-700, 700), nearby(-6, 6);
    std::vector<Float3> positions;
    for (int i = 0; i < 300; ++i) {
        // Every third vertex close to the one before: lines of a few pixels.
        const Float3 v = i % 3 == 1 ? Float3{positions.back().x + float(nearby(rng)), positions.back().y + float(nearby(rng)),
                                             z(rng)}
                                    : Float3{x(rng), y(rng), z(rng)};
        positions.push_back(v);
    }
    std::vector<Edge> edges;
    std::uniform_int_distribution<int> vertex(0, int(positions.size()) - 1);
    for (int i = 0; i < 900; ++i) {
        const int a = vertex(rng);
        edges.push_back(i % 3 == 0 ? Edge{a, a} : i % 3 == 1 ? Edge{a, a ^ 1} : Edge{a, vertex(rng)});
    }
    const std::vector<std::vector<Band>> splits = {
        {{0, H}},
        {{0, 7}, {7, 8}, {8, H / 2}, {H / 2, H - 3}, {H - 3, H}},
    };
    for (int model : {9, 11, 12, 13}) {
        SCOPED_TRACE(model);
        f.SetVertices(positions, edges);
        for (size_t i = 0; i < positions.size(); ++i) {
            f.p.mesh.ViewVertexNormals[i] = Float3{unit(rng), unit(rng), unit(rng)};
            f.p.mesh.TexCoords[i] = TexCoord{int16_t(texel(rng)), int16_t(texel(rng))};
        }
        const FrameInputs in{&f.p.mesh, &f.p.lights, &f.p.materials, &f.p.screen, model};
        ComputeVertexCorners(in, 0, f.p.mesh.VertexCount);

        Canvas rule(W, H);
        const VertexCorner* corners = f.p.mesh.ViewCorners;
        auto inside = [&](ScreenVertex v) { return v.x >= 0 && v.x < W && v.y >= 0 && v.y < H; };
        for (const Edge& e : edges) {
            const VertexCorner& a = corners[e.a];
            const VertexCorner& b = corners[e.b];
            if (model == 11 || model == 12) {
                auto end = [&](int i) {
                    const VertexCorner& c = corners[i];
                    const EnvCoord env = UnpackEnv(c.lookup);
                    const TexCoord t = model == 11 ? TexCoord{env.u, env.v} : f.p.mesh.TexCoords[i];
                    return TexturedLineEnd{c.at.p.x, c.at.p.y, SaturateToInt16(RoundToInt(c.at.zf)), t.u, t.v};
                };
                TexturedLine(end(e.a), end(e.b), model == 11 ? f.p.lights.EnvMap : f.p.materials.Texture, rule.Target());
            } else if (inside(a.at.p) && inside(b.at.p)) {
                const LineTarget target{rule.frame.data(), W};
                if (model == 13) {
                    DrawLine(a.at.p.x, a.at.p.y, b.at.p.x, b.at.p.y, target, 0x0000FF00u);
                } else {
                    auto end = [](const VertexCorner& c) {
                        return GEnd(c.at.p.x, c.at.p.y, float(c.lookup & 0xFF), float(c.lookup >> 8 & 0xFF),
                                    float(c.lookup >> 16 & 0xFF));
                    };
                    GouraudLine(end(a), end(b), target);
                }
            }
        }
        ASSERT_GT(std::count(rule.frame.begin(), rule.frame.end(), 0u), 0);
        for (const std::vector<Band>& bands : splits) {
            std::fill(f.p.screen.FrameBuffer, f.p.screen.FrameBuffer + size_t(W) * H, 0u);
            std::fill(f.p.screen.ZBuffer, f.p.screen.ZBuffer + size_t(W) * H, uint32_t(kDepthClearInt));
            for (const Band& band : bands)
                DrawFacesBand(in, band);
            const std::vector<uint32_t> frame(f.p.screen.FrameBuffer, f.p.screen.FrameBuffer + size_t(W) * H);
            const std::vector<uint32_t> depth(f.p.screen.ZBuffer, f.p.screen.ZBuffer + size_t(W) * H);
            EXPECT_EQ(frame, rule.frame) << bands.size() << " regions";
            if (model == 11 || model == 12) {
                EXPECT_EQ(depth, rule.depth) << bands.size() << " regions";
            }
        }
    }
}

} // namespace

// Model 0's floor and shadows: the transposed floor texture, the shadow
// points, and FillShadow's clipping and single darkening.
#include "materials/lights.h"
#include "materials/textures.h"
#include "raster/fill_shadow.h"
#include "render/floor_shadow.h"
#include "render/frame_records.h"
#include "render/screen_buffers.h"
#include "render/view_corners.h"
#include "scene/mesh.h"
#include "test_fill_canvas.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct ShadowCanvas {
    int W, H;
    std::vector<uint32_t> frame;
    std::vector<uint8_t> mask;
    ShadowCanvas(int w, int h, uint32_t floor) : W(w), H(h), frame(size_t(w) * h, floor), mask(size_t(w) * h, 0) {}
    ShadowTarget Target() { return ShadowTarget{frame.data(), mask.data(), W, H}; }
    uint32_t Pixel(int x, int y) const { return frame[size_t(y) * W + x]; }
    std::string Mask(uint32_t floor) const
    {
        std::string s;
        for (int y = 0; y < H; ++y) {
            if (y)
                s += '|';
            for (int x = 0; x < W; ++x)
                s += Pixel(x, y) != floor ? '#' : '.';
        }
        return s;
    }
};

ScreenVertex SV(int x, int y) { return ScreenVertex{int16_t(x), int16_t(y)}; }

// Overlapping shadow triangles darken a pixel once: 200 becomes 25, not 0;
// a channel darker than 175 (and byte 3 against 255) becomes 0.
TEST(FillShadow, DarkensEachPixelOnce)
{
    ShadowCanvas cv(8, 6, 0x50C8C8C8u);
    cv.frame[size_t(3) * 8 + 2] = 0x00C8A032u;
    FillShadow(SV(0, 1), SV(7, 1), SV(0, 6), kShadowDarkening, cv.Target());
    FillShadow(SV(0, 1), SV(7, 6), SV(0, 6), kShadowDarkening, cv.Target());
    EXPECT_EQ(cv.Pixel(1, 2), 0x00191919u);
    EXPECT_EQ(cv.Pixel(2, 3), 0x00190000u);
}

// One bit per pixel, as the frame marks its shadows.
struct ShadowMarks {
    int W, H;
    std::vector<uint64_t> words;
    ShadowMarks(int w, int h) : W(w), H(h), words(size_t(ShadowBitsStride(w)) * h, ~uint64_t(0)) {}
    ShadowBits Bits() { return ShadowBits{words.data(), ShadowBitsStride(W), W, H}; }
    bool Marked(int x, int y) const { return (words[size_t(y) * ShadowBitsStride(W) + x / 64] >> (x % 64)) & 1; }
};

// The frame marks the shadow triangles' pixels first and darkens the marked
// ones in one pass per band; that must give FillShadowRows' picture, and
// mark what its mask marks, for overlapping triangles reaching past every
// edge of the view, in bands that split the rows unevenly. The marks start
// as garbage; the view's width is no multiple of 16 and spans several words.
TEST(FillShadow, MarkingThenDarkeningEqualsDarkeningPerTriangle)
{
    constexpr int W = 140, H = 23;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> x(-12, W + 12), y(-6, H + 6);
    for (int trial = 0; trial < 200; ++trial) {
        ShadowCanvas perTriangle(W, H, 0), marked(W, H, 0);
        ShadowMarks marks(W, H);
        for (uint32_t& px : perTriangle.frame)
            px = uint32_t(rng());
        marked.frame = perTriangle.frame;
        std::vector<std::array<ScreenVertex, 3>> tris(1 + rng() % 12);
        for (auto& t : tris)
            t = {SV(x(rng), y(rng)), SV(x(rng), y(rng)), SV(x(rng), y(rng))};
        const int split = int(rng() % (H + 1));
        for (const Band band : {Band{0, split}, Band{split, H}}) {
            ClearShadowRows(band.ystart, band.yend, marks.Bits());
            for (const auto& t : tris) {
                FillShadowRows(t[0], t[1], t[2], kShadowDarkening, band.ystart, band.yend, perTriangle.Target());
                MarkShadowRows(t[0], t[1], t[2], band.ystart, band.yend, marks.Bits());
            }
            DarkenMarkedRows(kShadowDarkening, band.ystart, band.yend, marked.frame.data(), marks.Bits());
        }
        ASSERT_EQ(marked.frame, perTriangle.frame) << "trial " << trial;
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px)
                ASSERT_EQ(marks.Marked(px, py), perTriangle.mask[size_t(py) * W + px] != 0)
                    << "trial " << trial << " (" << px << ", " << py << ")";
    }
}

// The kept floor copied with the marked pixels darkened: the four-wide pass
// equals the scalar rule, and the scalar rule equals drawing the floor over
// the band's rows, then DarkenMarkedRows; for random marks, bands that start
// on any row, and a floor starting at columns 0, 1 and 6.
TEST(FillShadow, KeptFloorRowsEqualFloorThenDarkening)
{
    constexpr int W = 136, H = 9;
    constexpr int32_t kDepth = 5500 * 256, kClear = 7;
    std::mt19937 rng(29);
    for (int trial = 0; trial < 300; ++trial) {
        const int first = std::array{0, 1, 6}[size_t(trial % 3)];
        std::vector<uint32_t> floor(size_t(W) * H), start(size_t(W) * H);
        for (uint32_t& px : floor)
            px = uint32_t(rng());
        for (uint32_t& px : start)
            px = uint32_t(rng());
        ShadowMarks marks(W, H);
        for (uint64_t& w : marks.words)
            w = rng() % 4 == 0 ? 0 : (uint64_t(rng()) << 32 | rng()) & (uint64_t(rng()) << 32 | rng());
        const int ystart = int(rng() % H), yend = ystart + int(rng() % (H - ystart + 1));
        std::vector<uint32_t> wide = start, scalar = start, drawn = start;
        std::vector<uint32_t> wideZ(size_t(W) * H, kClear), scalarZ = wideZ, drawnZ = wideZ;
        DrawKeptFloorRows(floor.data(), kDepth, first, kShadowDarkening, ystart, yend,
                          RasterTarget{wide.data(), wideZ.data(), W, H}, marks.Bits());
        DrawKeptFloorRowsScalar(floor.data(), kDepth, first, kShadowDarkening, ystart, yend,
                                RasterTarget{scalar.data(), scalarZ.data(), W, H}, marks.Bits());
        for (int py = std::max(ystart, first); py < yend; ++py)
            for (int px = first; px < W; ++px) {
                drawn[size_t(py) * W + px] = floor[size_t(py) * W + px];
                drawnZ[size_t(py) * W + px] = uint32_t(kDepth);
            }
        DarkenMarkedRows(kShadowDarkening, ystart, yend, drawn.data(), marks.Bits());
        ASSERT_EQ(wide, scalar) << "trial " << trial;
        ASSERT_EQ(wideZ, scalarZ) << "trial " << trial;
        ASSERT_EQ(scalar, drawn) << "trial " << trial;
        ASSERT_EQ(scalarZ, drawnZ) << "trial " << trial;
    }
}

// A frame over the last frame's floor: the picture holds the kept floor
// darkened by the old marks (DrawKeptFloorRows over a cleared picture)
// except in the rectangle its faces drew, which holds garbage. Redrawing
// the rectangle and only the pixels whose mark changed must give what
// DrawKeptFloorRows with the new marks gives over a cleared picture, in the
// band's rows, and leave the other rows alone; for rectangles over row 0
// and column 0, past the view's edges, empty or the whole view, marks that
// change at a few pixels or everywhere, and floors starting at columns 0,
// 1 and 6.
TEST(FillShadow, FloorOverTheLastFloorEqualsTheWholeFloor)
{
    constexpr int W = 136, H = 9;
    constexpr int32_t kDepth = 5500 * 256, kClear = 7;
    const ClipRect rects[] = {{0, 0, 0, 0},     {0, H, 0, W},        {0, 4, 0, 9},  {3, 7, 60, 130},
                              {-5, 40, -9, 500}, {2, 3, 127, 129}, {5, 9, 63, 65}};
    std::mt19937 rng(31);
    auto randomWord = [&rng] { return uint64_t(rng()) << 32 | rng(); };
    for (int trial = 0; trial < 420; ++trial) {
        const int first = std::array{0, 1, 6}[size_t(trial % 3)];
        const ClipRect redo = rects[size_t(trial / 3) % std::size(rects)];
        std::vector<uint32_t> floor(size_t(W) * H);
        for (uint32_t& px : floor)
            px = uint32_t(rng());
        ShadowMarks before(W, H), now(W, H);
        const bool fewChange = trial % 2 == 0;
        for (size_t i = 0; i < before.words.size(); ++i) {
            // The marks never reach past the view's last column.
            const uint64_t inView = i % 3 == 2 ? (uint64_t(1) << (W - 128)) - 1 : ~uint64_t(0);
            before.words[i] = randomWord() & inView;
            const uint64_t flips = fewChange ? uint64_t(1) << (rng() % 64) : randomWord();
            now.words[i] = (before.words[i] ^ flips) & inView;
        }
        const int ystart = int(rng() % H), yend = ystart + int(rng() % (H - ystart + 1));
        auto wholeFloor = [&](ShadowMarks& marks, std::vector<uint32_t>& px, std::vector<uint32_t>& z) {
            px.assign(size_t(W) * H, 0);
            z.assign(size_t(W) * H, uint32_t(kClear));
            DrawKeptFloorRows(floor.data(), kDepth, first, kShadowDarkening, 0, H, RasterTarget{px.data(), z.data(), W, H},
                              marks.Bits());
        };
        std::vector<uint32_t> picture, depth, whole, wholeZ;
        wholeFloor(before, picture, depth);
        wholeFloor(now, whole, wholeZ);
        for (int y = std::max(redo.ystart, 0); y < std::min(redo.yend, H); ++y)
            for (int x = std::max(redo.xstart, 0); x < std::min(redo.xend, W); ++x) {
                picture[size_t(y) * W + x] = uint32_t(rng());
                depth[size_t(y) * W + x] = uint32_t(rng());
            }
        std::vector<uint32_t> expected = picture, expectedZ = depth;
        std::copy(whole.begin() + ystart * W, whole.begin() + yend * W, expected.begin() + ystart * W);
        std::copy(wholeZ.begin() + ystart * W, wholeZ.begin() + yend * W, expectedZ.begin() + ystart * W);
        RestoreKeptFloorRows(floor.data(), kDepth, kClear, first, kShadowDarkening, ystart, yend, redo,
                             RasterTarget{picture.data(), depth.data(), W, H}, now.Bits(), before.Bits());
        ASSERT_EQ(picture, expected) << "trial " << trial;
        ASSERT_EQ(depth, expectedZ) << "trial " << trial;
    }
}

TEST(FillShadow, ClipsAtTheViewAndNeverTouchesRowZero)
{
    const uint32_t floor = 0x00C8C8C8u;
    struct Case {
        const char* what;
        ScreenVertex a, b, c;
        const char* rows;   // 8 x 5
    } cases[] = {
        {"row 0 is never darkened", SV(2, 0), SV(6, 0), SV(2, 4), "........|..###...|..##....|..#.....|........"},
        {"corners left of the view are clipped at column 0", SV(-5, 1), SV(6, 1), SV(-5, 5),
         "........|######..|###.....|........|........"},
        {"corners right of the view are clipped at W", SV(3, 1), SV(40, 1), SV(3, 4),
         "........|...#####|...#####|...#####|........"},
        {"all corners left of the view", SV(-9, 1), SV(-1, 1), SV(-3, 4), "........|........|........|........|........"},
    };
    for (const Case& c : cases) {
        ShadowCanvas cv(8, 5, floor);
        FillShadow(c.a, c.b, c.c, kShadowDarkening, cv.Target());
        EXPECT_EQ(cv.Mask(floor), c.rows) << c.what;
    }
}

TEST(SpanShadow, FourWideMatchesScalarRule)
{
    std::mt19937 rng(13);
    for (int trial = 0; trial < 20000; ++trial) {
        ShadowCanvas a(64, 3, 0);
        for (uint32_t& p : a.frame)
            p = uint32_t(rng());
        for (uint8_t& m : a.mask)
            m = uint8_t(rng() % 3 == 0);
        ShadowCanvas b = a;
        const int32_t y = int32_t(rng() % 4) - 1, xa = RandomSpanX(rng, 64), xb = RandomSpanX(rng, 64);
        const uint32_t dark = uint32_t(rng());
        SpanShadow(y, xa, xb, dark, a.Target());
        SpanShadowScalar(y, xa, xb, dark, b.Target());
        ASSERT_TRUE(a.frame == b.frame && a.mask == b.mask) << "SpanShadow(" << y << ", " << xa << ", " << xb << ", " << dark << ")";
    }
}

// S = (1, 0, 0, 0) and the spot light at (-500, 0, 0): q = (L.x) p + p.x L.
TEST(ShadowPoint, FollowsTheShadowMatrix)
{
    Lights lights{};
    lights.ShadowLight[0] = 1.f;
    lights.SpotLight = Float3{-500.f, 0.f, 0.f};
    struct Case {
        Float3 p;
        int x, y;       // before adding the view centre (40, 30)
    } cases[] = {
        {{0, 100, 0}, 0, 98},           // L = (500, 100, 0) / 509.9: q = 0.9806 p
        {{50, 100, 0}, 98, 107},        // 0.98387 (50, 100) + 50 (0.98387, 0.17889)
        {{1e6f, 0, 0}, 32767 - 40, 0},  // saturates to 16 bits
    };
    for (const Case& c : cases) {
        const ScreenVertex s = ShadowPoint(lights, c.p, 80, 60);
        EXPECT_EQ(s.x, c.x + 40) << c.p.x << ", " << c.p.y;
        EXPECT_EQ(s.y, c.y + 30) << c.p.x << ", " << c.p.y;
    }
    const ScreenVertex nan = ShadowPoint(lights, Float3{std::nanf(""), 0, 0}, 80, 60);
    EXPECT_EQ(nan.x, -32768) << "INT32_MIN + W/2 saturates to the 16-bit minimum";
}

// Model 0's per-vertex passes take four vertices at a time: the shadow
// points and the spot-light colours must be what the one-vertex rules give,
// bit for bit, for vertices at the light, behind it, far outside the view
// (saturated), NaN and infinite ones and random ones, in a range starting
// and ending off a multiple of four; the vertices outside it are left alone.
TEST(ShadowPoint, FourAtATimeAsOneByOne)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> coord(-400.f, 400.f), unit(-1.f, 1.f);
    p.lights.SpotLight = Float3{-120.f, 260.f, -700.f};
    p.lights.ShadowLight[0] = 0.2f;
    p.lights.ShadowLight[1] = -0.3f;
    p.lights.ShadowLight[2] = 0.9f;
    NormaliseShadowLight(p.lights);
    const float inf = INFINITY, nan = std::nanf("");
    std::vector<Float3> positions = {p.lights.SpotLight, {1e7f, -1e7f, 3.f}, {nan, 0.f, 0.f}, {0.f, inf, 0.f},
                                     {-120.f, 260.f, 700.f}, {0.f, 0.f, 0.f}};
    std::vector<Float3> normals = {{0.f, 0.f, 1.f}, {nan, 0.f, 0.f}, {0.f, 0.f, -1.f}, {1.f, 0.f, 0.f},
                                   {0.f, 0.f, -1.f}, {0.f, inf, 0.f}};
    while (positions.size() < 2003) {
        positions.push_back(Float3{coord(rng), coord(rng), coord(rng)});
        normals.push_back(Float3{unit(rng), unit(rng), unit(rng)});
    }
    std::shuffle(positions.begin() + 1, positions.end(), rng);
    std::vector<Face> faces;
    for (int32_t i = 0; i + 2 < int32_t(positions.size()); i += 3)
        faces.push_back(Face{i, i + 1, i + 2});
    SetTestMesh(p, positions, faces, false);
    Mesh& m = p.mesh;
    for (size_t i = 0; i < positions.size(); ++i) {
        m.ViewPositions[i] = positions[i];
        m.ViewVertexNormals[i] = normals[i];
    }
    const FrameInputs in{&m, &p.lights, &p.materials, &p.screen, 0};
    constexpr int32_t first = 1, end = 2002;
    constexpr uint32_t kUntouched = 0x5A5A5A5Au;
    for (int32_t i = 0; i < m.VertexCount; ++i)
        m.ViewCorners[i].lookup = kUntouched;
    ComputeShadowPoints(in, first, end);
    for (int32_t i = 0; i < m.VertexCount; ++i) {
        SCOPED_TRACE(::testing::Message() << "vertex " << i);
        const ScreenVertex got = m.ViewCorners[i].shadow;
        if (i < first || i >= end) {
            EXPECT_EQ(m.ViewCorners[i].lookup, kUntouched);
            continue;
        }
        const ScreenVertex want = ShadowPoint(p.lights, positions[size_t(i)], p.screen.W, p.screen.H);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
    }
    for (int32_t i = 0; i < m.VertexCount; ++i)
        m.ViewCorners[i].lookup = kUntouched;
    ComputeVertexCorners(in, first, end);
    for (int32_t i = 0; i < m.VertexCount; ++i) {
        const bool inside = i >= first && i < end;
        const uint32_t want = inside ? SpotColour(p.lights.LightTable[0], p.lights.SpotLight, positions[size_t(i)],
                                                  normals[size_t(i)])
                                     : kUntouched;
        EXPECT_EQ(m.ViewCorners[i].lookup, want) << "vertex " << i;
    }
}

struct FloorFixture {
    std::unique_ptr<TestProgram> t = MakeTestProgram();
    Program& p = **t;
    int W = p.screen.W, H = p.screen.H;

    void Draw(const std::vector<Float3>& positions)
    {
        std::vector<Face> faces;
        for (int32_t i = 0; i + 2 < int32_t(positions.size()); i += 3)
            faces.push_back(Face{i, i + 1, i + 2});
        SetTestMesh(p, positions, faces, false);
        for (size_t i = 0; i < positions.size(); ++i)
            p.mesh.ViewPositions[i] = positions[i];
        std::fill(p.screen.FrameBuffer, p.screen.FrameBuffer + size_t(W) * H, 0u);
        std::fill(p.screen.ZBuffer, p.screen.ZBuffer + size_t(W) * H, uint32_t(kDepthClearInt));
        DrawFloorAndShadows(FrameInputs{&p.mesh, &p.lights, &p.materials, &p.screen, 0});
    }
    uint32_t Pixel(int x, int y) const { return p.screen.FrameBuffer[size_t(y) * W + x]; }
    int32_t Depth(int x, int y) const { return int32_t(p.screen.ZBuffer[size_t(y) * W + x]); }
};

// The Texture stretched over the view with its columns running down the
// view: texel column u is the same all along a row and grows with y; the
// row v grows with x. Row 0 and column 0 are left uncovered.
TEST(Floor, ShowsTheTextureTransposed)
{
    FloorFixture f;
    for (int i = 0; i < kMapTexels; ++i)
        f.p.materials.Texture[i] = uint32_t(i) | 0x01000000u;
    f.Draw({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});      // a face whose shadow is a point
    auto u = [&](int x, int y) { return int(f.Pixel(x, y) & kMapCoordMax); };
    auto v = [&](int x, int y) { return int((f.Pixel(x, y) >> kMapShift) & kMapCoordMax); };
    for (int x = 0; x < f.W; ++x)
        ASSERT_EQ(f.Pixel(x, 0), 0u) << "row 0, column " << x;
    for (int y = 0; y < f.H; ++y)
        ASSERT_EQ(f.Pixel(0, y), 0u) << "column 0, row " << y;
    for (int y = 1; y < f.H; ++y) {
        for (int x = 1; x < f.W; ++x) {
            ASSERT_EQ(u(x, y), u(1, y)) << "(" << x << ", " << y << ")";
            ASSERT_EQ(f.Depth(x, y), 5500 * 256);
            if (x > 1) {
                ASSERT_GE(v(x, y), v(x - 1, y)) << "(" << x << ", " << y << ")";
            }
        }
        if (y > 1) {
            ASSERT_GE(u(1, y), u(1, y - 1)) << "row " << y;
        }
    }
    EXPECT_EQ(u(1, 1), 1);
    EXPECT_EQ(v(1, 1), 1);
    EXPECT_GE(u(1, f.H - 1), 500);
    EXPECT_GE(v(f.W - 1, 1), 500);
}

// Two overlapping faces around the view centre: with S = (0, 0, 1, 0) and
// the light straight in front, each shadow is its face shrunk by about 1%.
// Where they overlap the floor is darkened once; the depth buffer keeps the
// floor's depth.
TEST(Floor, OverlappingShadowsDarkenOnce)
{
    FloorFixture f;
    std::fill(f.p.materials.Texture, f.p.materials.Texture + kMapTexels, 0x00C8C8C8u);
    f.p.lights.ShadowLight[0] = 0.f;
    f.p.lights.ShadowLight[1] = 0.f;
    f.p.lights.ShadowLight[2] = 1.f;
    f.p.lights.ShadowLight[3] = 0.f;
    f.p.lights.SpotLight = Float3{0.f, 0.f, -900.f};
    f.Draw({{-20, -20, 0}, {20, -20, 0}, {-20, 20, 0}, {-20, -10, 0}, {20, -10, 0}, {20, 20, 0}});
    const int cx = f.W / 2, cy = f.H / 2;
    EXPECT_EQ(f.Pixel(cx - 10, cy - 5), 0x00191919u) << "inside both shadows";
    EXPECT_EQ(f.Pixel(cx - 15, cy - 15), 0x00191919u) << "inside the first only";
    EXPECT_EQ(f.Pixel(cx - 10, cy + 15), 0x00C8C8C8u) << "outside both";
    EXPECT_EQ(f.Depth(cx - 10, cy - 5), 5500 * 256);
}

} // namespace

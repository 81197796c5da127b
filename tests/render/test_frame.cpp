// The frame pipeline: clears, motion blur, the view transform, the merged
// object's placement, and the split of the face drawing over workers.
#include "ring_geometry.h"
#include "test_support.h"

#include "materials/lights.h"
#include "materials/textures.h"
#include "render/edit_markers.h"
#include "render/floor_shadow.h"
#include "render/frame.h"
#include "render/motion_blur.h"
#include "render/view_corners.h"
#include "scene/mesh.h"
#include "base/vec.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "render/thread_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The 480 x 180 screen of the test fixture gives an 80 x 80 view.
constexpr int kScreenW = 480, kScreenH = 180;

uint32_t FloatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

void SetState(Program& p, Row row, uint8_t state) { RowOf(p.panel.buttons, row).state = state; }

// A torus of 2 nu nv faces around the y axis, tilted so every model sees
// front and back faces, overlaps and the view's middle rows and columns.
void SetTorusMesh(Program& p, int nu, int nv)
{
    const Ring ring = MakeRing(nu, nv, 0.3);
    SetTestMesh(p, ring.vertices, ring.faces);
}

std::vector<uint32_t> Picture(const Program& p)
{
    return std::vector<uint32_t>(p.screen.FrameBuffer, p.screen.FrameBuffer + size_t(p.screen.W) * p.screen.H);
}

// ---- motion blur ------------------------------------------------------------

// The byte rule read literally, one byte at a time in memory order, in place.
void BlurOracle(std::vector<uint32_t>& fb, int W, int H)
{
    auto byteAt = [&](size_t pixel, int channel) { return int((fb[pixel] >> (8 * channel)) & 0xFF); };
    auto avg = [](int a, int b) { return (a + b + 1) / 2; };
    for (int x = 0; x < W; ++x)
        fb[size_t(x)] = 0;
    if (H < 3)
        return;
    for (size_t i = size_t(W); i < size_t(H - 3) * size_t(W); ++i) {
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            const int a = avg(byteAt(i + size_t(W), c), byteAt(i - size_t(W), c));
            const int b = avg(byteAt(i - 4, c), byteAt(i + 4, c));
            const int r = avg(a, b) - 1;
            out |= uint32_t(r < 0 ? 0 : r) << (8 * c);
        }
        fb[i] = out;
    }
    for (int x = 0; x < W; ++x)
        fb[size_t(H - 3) * size_t(W) + size_t(x)] = 0;
}

struct AlignedPicture {
    explicit AlignedPicture(int w, int h) : W(w), H(h), pixels(static_cast<uint32_t*>(std::aligned_alloc(16, size_t(w) * size_t(h) * 4 + 16))) {}
    ~AlignedPicture() { std::free(pixels); }
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(W) + size_t(x)]; }
    int W, H;
    uint32_t* pixels;
};

TEST(MotionBlur, OnePixelSpreadsAsInTheWorkedExample)
{
    AlignedPicture pic(16, 10);
    std::memset(pic.pixels, 0, 16 * 10 * 4);
    pic.at(8, 5) = 0x00FFFFFF;
    MotionBlur(pic.pixels, 16, 10, 1);
    struct Expect {
        int x, y;
        uint32_t value;
    };
    const Expect expected[] = {{8, 4, 63}, {8, 5, 31}, {4, 5, 64}, {12, 4, 15}};
    for (const Expect& e : expected)
        EXPECT_EQ(pic.at(e.x, e.y), e.value * 0x010101u) << "at (" << e.x << ", " << e.y << ")";
}

TEST(MotionBlur, MatchesTheByteRuleAndKeepsTheRowRules)
{
    const int sizes[][2] = {{16, 10}, {80, 80}, {4, 6}, {12, 4}, {8, 2}};
    std::mt19937 rng(1234);
    for (const auto& size : sizes) {
        const int W = size[0], H = size[1];
        AlignedPicture pic(W, H);
        std::vector<uint32_t> expected(size_t(W) * size_t(H));
        for (uint32_t& px : expected)
            px = rng();
        std::memcpy(pic.pixels, expected.data(), expected.size() * 4);
        const std::vector<uint32_t> before = expected;
        BlurOracle(expected, W, H);
        MotionBlur(pic.pixels, W, H, 1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = size_t(y) * size_t(W) + size_t(x);
                ASSERT_EQ(pic.pixels[i], expected[i]) << W << " x " << H << " at (" << x << ", " << y << ")";
                if (y == 0 || y == H - 3) {
                    ASSERT_EQ(pic.pixels[i], 0u) << "row " << y << " of " << W << " x " << H;
                } else if (y >= H - 2) {
                    ASSERT_EQ(pic.pixels[i], before[i]) << "row " << y << " of " << W << " x " << H;
                }
            }
    }
}

TEST(MotionBlur, BlackStaysBlack)
{
    AlignedPicture pic(16, 10);
    std::memset(pic.pixels, 0, 16 * 10 * 4);
    MotionBlur(pic.pixels, 16, 10, 3);
    for (int i = 0; i < 160; ++i)
        ASSERT_EQ(pic.pixels[i], 0u);
}

TEST(RenderFrame, MotionBlurOnStartsFromThePreviousPicture)
{
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    const int W = p.screen.W;
    SetState(p, Row::MotionBlur, State::On);
    p.screen.FrameBuffer[40 * W + 40] = 0x00FFFFFF;
    RenderFrame(p);
    EXPECT_EQ(p.screen.FrameBuffer[39 * W + 40], 63u * 0x010101u);
    SetState(p, Row::MotionBlur, State::Off);
    RenderFrame(p);
    for (uint32_t px : Picture(p))
        ASSERT_EQ(px, 0u);
}

// ---- clears -----------------------------------------------------------------

TEST(RenderFrame, ClearsTheDepthOfEachModelWithItsValueAndCount)
{
    // The clear is cut into slices of 16 words: the 84 x 82 view (6,888
    // pixels) leaves a remainder that the last slice must take too.
    const struct {
        int width, height;
    } kScreens[] = {{kScreenW, kScreenH}, {484, 182}};
    for (const auto& screen : kScreens) {
        auto t = MakeTestProgram(screen.width, screen.height);
        Program& p = **t;
        ScreenBuffers& s = p.screen;
        const size_t n = size_t(s.W) * size_t(s.H);
        constexpr uint32_t kSentinel = 0xDEADBEEF;
        // No object: every model clears and draws nothing.
        ASSERT_EQ(p.mesh.FaceCount, 0);
        for (int model = 0; model < 21; ++model) {
            SCOPED_TRACE(testing::Message() << s.W << " x " << s.H << " view, model " << model);
            SetState(p, Row::DrawModel, uint8_t(model));
            std::fill(s.ZBuffer, s.ZBuffer + 4 * n, kSentinel);
            std::fill(s.PhongDepth, s.PhongDepth + n, kSentinel);
            std::fill(s.FrameBuffer, s.FrameBuffer + n, kSentinel);
            ForgetDrawnArea(s);     // written behind the frame's back
            RenderFrame(p);
            const bool floatDepth = model == 9 || model == 10 || model >= 13;
            const uint32_t clear = floatDepth ? FloatBits(6000.1f) : 327680000u;
            const size_t cleared = model == 19 ? 4 * n : n;
            for (size_t i = 0; i < 4 * n; ++i)
                ASSERT_EQ(s.ZBuffer[i], i < cleared ? clear : kSentinel) << "entry " << i;
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(s.PhongDepth[i], model == 15 ? clear : kSentinel) << "entry " << i;
                ASSERT_EQ(s.FrameBuffer[i], 0u);
            }
        }
    }
}

// With an object the quarter models' regions clear their own depths just
// before drawing: every entry the whole clear covers is cleared or drawn
// (the regions tile the view), the entries beyond it are left alone, and the
// depths are those of the fixed counts at any thread count (84 x 82: halves
// of 42 columns and 41 rows, which no region split divides evenly).
TEST(RenderFrame, QuarterRegionsClearTheirOwnDepths)
{
    constexpr uint32_t kSentinel = 0xDEADBEEF;
    std::vector<uint32_t> reference;
    for (int model = 15; model <= 19; ++model) {
        for (int threads : {0, 1, 3, 8}) {
            SCOPED_TRACE(testing::Message() << "model " << model << ", " << threads << " threads");
            auto t = MakeTestProgram(484, 182, 0, threads);
            Program& p = **t;
            SetTorusMesh(p, 24, 10);
            SetState(p, Row::DrawModel, uint8_t(model));
            ScreenBuffers& s = p.screen;
            const size_t n = size_t(s.W) * size_t(s.H);
            std::fill(s.ZBuffer, s.ZBuffer + 4 * n, kSentinel);
            RenderFrame(p);
            const size_t cleared = model == 19 ? 4 * n : n;
            const std::vector<uint32_t> depth(s.ZBuffer, s.ZBuffer + cleared);
            size_t drawn = 0;
            for (size_t i = 0; i < cleared; ++i) {
                ASSERT_NE(depth[i], kSentinel) << "entry " << i;
                drawn += depth[i] != FloatBits(6000.1f);
            }
            EXPECT_GT(drawn, n / 20);
            if (model == 17 || model == 18) {
                for (size_t i = cleared; i < 4 * n; ++i)
                    ASSERT_EQ(s.ZBuffer[i], kSentinel) << "entry " << i;
            }
            if (threads == 0)
                reference = depth;
            else
                EXPECT_TRUE(depth == reference);
        }
    }
}

// Buffers are reserved at start-up (model 20's layer pool on its first frame
// and when it must grow): once a model has drawn, its frames reserve nothing.
TEST(RenderFrame, FramesReserveNoMemory)
{
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    SetTorusMesh(p, 24, 12);
    for (int model = 0; model < 21; ++model) {
        SetState(p, Row::DrawModel, uint8_t(model));
        p.view.TurnY = 0;
        RenderFrame(p);
        const long reserved = t->script.reservationsMade;
        for (int frame = 0; frame < 3; ++frame) {
            p.view.TurnY = uint32_t(frame * 30);
            RenderFrame(p);
        }
        EXPECT_EQ(t->script.reservationsMade, reserved) << "model " << model;
    }
}

// ---- view transform ---------------------------------------------------------

struct TransformCase {
    uint32_t turnX, turnY, turnZ;
    Float3 vertex;
    // Expected view position: x = W/2 + fx H/2, y = H/2 + fy H/2, depth fz H/2.
    float fx, fy, fz;
};

TEST(RenderFrame, TurnsScalesAndCentresTheVertices)
{
    const TransformCase cases[] = {
        {0, 0, 0, {1, 0, 0}, 1, 0, 0},      // x grows to the right
        {0, 0, 0, {0, 1, 0}, 0, 1, 0},      // y grows downwards
        {0, 64, 0, {1, 0, 0}, 0, 0, -1},    // a quarter turn about y brings x to the front
        {64, 0, 0, {0, 1, 0}, 0, 0, 1},     // about x: y goes into the depth
        {0, 0, 64, {1, 0, 0}, 0, 1, 0},     // about z: x becomes y
        {64, 64, 0, {0, 1, 0}, 1, 0, 0},    // x first, then y: (0,1,0) -> (0,0,1) -> (1,0,0)
        {0, 128, 0, {1, 0, 0}, -1, 0, 0},
    };
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    std::vector<Float3> vertices;
    for (const TransformCase& c : cases)
        vertices.push_back(c.vertex);
    SetTestMesh(p, vertices, {{0, 1, 2}}, false);
    const float W = float(p.screen.W), H = float(p.screen.H);
    ASSERT_EQ(p.view.ZoomScale, H / 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TransformCase& c = cases[i];
        p.view.TurnX = c.turnX;
        p.view.TurnY = c.turnY;
        p.view.TurnZ = c.turnZ;
        RenderFrame(p);
        const Float3 got = p.mesh.ViewPositions[i];
        const float tol = (c.turnX | c.turnY | c.turnZ) ? 1e-4f * H : 0.f;
        SCOPED_TRACE(testing::Message() << "turns " << c.turnX << "," << c.turnY << "," << c.turnZ << " case " << i);
        EXPECT_NEAR(got.x, W / 2 + c.fx * H / 2, tol);
        EXPECT_NEAR(got.y, H / 2 + c.fy * H / 2, tol);
        EXPECT_NEAR(got.z, c.fz * H / 2, tol);
    }
}

TEST(RenderFrame, ZoomScalesAroundTheCentre)
{
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    SetTestMesh(p, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 2}}, false);
    p.view.ZoomScale = 10.f;
    RenderFrame(p);
    const float cx = float(p.screen.W / 2), cy = float(p.screen.H / 2);
    EXPECT_EQ(p.mesh.ViewPositions[0].x, cx + 10);
    EXPECT_EQ(p.mesh.ViewPositions[1].y, cy - 10);
    EXPECT_EQ(p.mesh.ViewPositions[2].z, 10.f);
    EXPECT_EQ(p.view.ScaledViewMatrix.m[0], 10.f);
}

// Angles are formed and turned into sine and cosine in extended precision;
// rounding the angle to float first, or float sine and cosine, change these.
TEST(RenderFrame, TurningMatrixEntriesFromExtendedPrecisionAngles)
{
    struct Case {
        uint32_t turnX, turnY, turnZ;
        int entry;
        float value;
    };
    const Case cases[] = {
        {0, 6, 0, 2, -0x1.2c8108p-3f},     // -sin ay
        {0, 6, 0, 0, 0x1.fa7558p-1f},      // cos ay cos az
        {0, 0, 6, 1, 0x1.2c8108p-3f},      // cos ay sin az
        {100, 0, 0, 5, 0x1.44cf3p-1f},     // cos ay sin ax
        {100, 0, 0, 4, -0x1.8bc808p-1f},   // cos ax cos az
        {0, 64, 0, 0, -0x1.777a5cp-25f},   // cos of a quarter turn is not exactly 0
        {0, 256 + 6, 0, 2, -0x1.2c8108p-3f},   // counters are used modulo 256
    };
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    for (const Case& c : cases) {
        p.view.TurnX = c.turnX;
        p.view.TurnY = c.turnY;
        p.view.TurnZ = c.turnZ;
        RenderFrame(p);
        EXPECT_EQ(p.view.ViewMatrix.m[c.entry], c.value)
            << "turns " << c.turnX << "," << c.turnY << "," << c.turnZ << " entry " << c.entry;
    }
}

TEST(RenderFrame, NormalsAreTurnedUnscaledAndFaceNormalsOnlyForTriangleNormals)
{
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    p.view.TurnY = 64;
    const Float3 marker = {7, 7, 7};
    p.mesh.ViewFaceNormals[0] = marker;
    RenderFrame(p);
    // The face normal is (0, 0, 1); a quarter turn about y takes z to x.
    EXPECT_NEAR(p.mesh.ViewVertexNormals[0].x, 1.f, 1e-3f);
    EXPECT_EQ(p.mesh.ViewFaceNormals[0].x, marker.x) << "face normals turned while \"Draw norm.\" is off";
    SetState(p, Row::DrawNormals, State::NormalsFace);
    RenderFrame(p);
    EXPECT_NEAR(p.mesh.ViewFaceNormals[0].x, 1.f, 1e-3f);
    EXPECT_NEAR(p.mesh.ViewFaceNormals[0].z, 0.f, 1e-3f);
}

// ---- merged object ----------------------------------------------------------

class MergedObject : public testing::Test {
protected:
    void SetUp() override
    {
        t = MakeTestProgram(kScreenW, kScreenH);
        SetTorusMesh(**t, 12, 6);
        Program& p = **t;
        p.view.TurnY = 30;
        p.view.TurnX = 11;
        SetState(p, Row::DrawModel, 2);
        RenderFrame(p);
        whole.assign(p.mesh.ViewPositions, p.mesh.ViewPositions + p.mesh.VertexCount);
        wholePicture = Picture(p);
        // The second half of the vertices becomes the merged object.
        p.mesh.MergedVertexCount = p.mesh.VertexCount / 2;
    }
    Program& P() { return **t; }
    std::unique_ptr<TestProgram> t;
    std::vector<Float3> whole;
    std::vector<uint32_t> wholePicture;
};

TEST_F(MergedObject, AtRestIsDrawnAsPartOfTheObject)
{
    Program& p = P();
    RenderFrame(p);
    for (int i = 0; i < p.mesh.VertexCount; ++i) {
        ASSERT_EQ(p.mesh.ViewPositions[i].x, whole[size_t(i)].x) << i;
        ASSERT_EQ(p.mesh.ViewPositions[i].y, whole[size_t(i)].y) << i;
        ASSERT_EQ(p.mesh.ViewPositions[i].z, whole[size_t(i)].z) << i;
    }
    EXPECT_EQ(Picture(p), wholePicture);
}

TEST_F(MergedObject, HandlesMoveAndScaleOnlyTheMergedVertices)
{
    Program& p = P();
    const int V = p.mesh.VertexCount, first = V - p.mesh.MergedVertexCount;
    const float cx = float(p.screen.W / 2), cy = float(p.screen.H / 2);
    struct Case {
        int16_t h1x, h1y, h2, h3;
        float dx, dy, dz, scale;
    };
    const Case cases[] = {
        {200, 200, 210, 200, 0, 0, 20, 1},         // handle 2 at 210: 20 depth units away
        {250, 150, 200, 200, 100, -100, 0, 1},     // handle 1 moves in view pixels
        {200, 200, 200, 100, 0, 0, 0, 0.5f},       // handle 3 at 100 halves the size
        {200, 200, 200, 400, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "handles " << c.h1x << "," << c.h1y << "," << c.h2 << "," << c.h3);
        int16_t* h = p.merge.MergeHandles;
        h[0] = c.h1x, h[1] = c.h1y, h[2] = c.h2, h[3] = c.h3;
        RenderFrame(p);
        for (int i = 0; i < V; ++i) {
            const Float3 got = p.mesh.ViewPositions[i], was = whole[size_t(i)];
            if (i < first) {
                ASSERT_EQ(got.x, was.x) << i;
                ASSERT_EQ(got.y, was.y) << i;
                ASSERT_EQ(got.z, was.z) << i;
                continue;
            }
            // Exact when only the depth moves; otherwise the sums round differently.
            const float tol = (c.scale == 1 && c.dx == 0 && c.dy == 0) ? 0.f : 1e-4f;
            ASSERT_NEAR(got.x, (was.x - cx) * c.scale + cx + c.dx, tol) << i;
            ASSERT_NEAR(got.y, (was.y - cy) * c.scale + cy + c.dy, tol) << i;
            ASSERT_NEAR(got.z, was.z * c.scale + c.dz, tol) << i;
        }
        // The merged object's matrix is the frame's own: the view keeps the zoomed turn.
        EXPECT_EQ(p.view.ScaledViewMatrix.m[0], p.view.ViewMatrix.m[0] * p.view.ZoomScale);
    }
}

// ---- the vertex pass ---------------------------------------------------------

// Model 0 transforms, drags, centres and computes corners in separate passes
// (its floor comes between); the other models do it all in one pass over
// slices of the vertices. With a drag on both sides of a slice boundary, a
// merged object starting inside a slice and face normals on, every model
// gets model 0's view positions and normals bit for bit, and every thread
// count (whose regions also do the clears) the fixed counts' picture.
TEST(FrameThreaded, OneVertexPassGivesTheSeparatePassesBits)
{
    std::vector<std::unique_ptr<TestProgram>> programs;
    for (int threads : {kFixedThreadCounts, 3, 8}) {
        programs.push_back(MakeTestProgram(kScreenW, kScreenH, 0, threads));
        Program& p = **programs.back();
        p.renderConfig.binFacesFrom = 0;
        SetTorusMesh(p, 64, 32);        // 2,048 vertices: eight slices at eight threads
        p.mesh.MergedVertexCount = p.mesh.VertexCount / 2 + 37;
        int16_t* h = p.merge.MergeHandles;
        h[0] = 250, h[1] = 150, h[2] = 210, h[3] = 100;
        SetState(p, Row::DrawNormals, State::NormalsFace);
        p.view.TurnY = 40;
        p.view.TurnX = 17;
    }
    const int V = (*programs[0])->mesh.VertexCount, F = (*programs[0])->mesh.FaceCount;
    auto draw = [V](Program& p, int model) {
        SetState(p, Row::DrawModel, uint8_t(model));
        FrameRecords f = FrameRecordsOf(p);
        f.edit.dragVertexCount = 3;
        f.edit.dragVertices[0] = 255;
        f.edit.dragVertices[1] = 256;
        f.edit.dragVertices[2] = V - 1;     // in the merged object
        f.edit.dragOffset[0] = 13.5f;
        f.edit.dragOffset[1] = -7.25f;
        DrawFrame(f);
    };
    Program& reference = **programs[0];
    draw(reference, 0);
    const std::vector<Float3> positions(reference.mesh.ViewPositions, reference.mesh.ViewPositions + V);
    const std::vector<Float3> normals(reference.mesh.ViewVertexNormals, reference.mesh.ViewVertexNormals + V);
    const std::vector<Float3> faceNormals(reference.mesh.ViewFaceNormals, reference.mesh.ViewFaceNormals + F);
    auto same = [](const Float3* got, const std::vector<Float3>& want) {
        return std::memcmp(got, want.data(), want.size() * sizeof(Float3)) == 0;
    };
    for (int model : {0, 1, 2, 9, 14, 15, 19, 20}) {
        SCOPED_TRACE(::testing::Message() << "model " << model);
        for (auto& t : programs)
            draw(**t, model);
        const std::vector<uint32_t> picture = Picture(reference);
        for (size_t i = 0; i < programs.size(); ++i) {
            const Mesh& m = (*programs[i])->mesh;
            SCOPED_TRACE(::testing::Message() << "program " << i);
            ASSERT_TRUE(same(m.ViewPositions, positions));
            ASSERT_TRUE(same(m.ViewVertexNormals, normals));
            ASSERT_TRUE(same(m.ViewFaceNormals, faceNormals));
            ASSERT_EQ(Picture(**programs[i]), picture);
        }
    }
}

// ---- workers ----------------------------------------------------------------

// Every model, several turns, motion blur on and off: under ThreadSanitizer
// this shows the workers write disjoint regions and the joins order them.
TEST(FrameThreaded, SplittingTheFacesOverWorkersChangesNoPixel)
{
    auto reference = MakeTestProgram(kScreenW, kScreenH);
    auto split = MakeTestProgram(kScreenW, kScreenH);
    for (auto* t : {reference.get(), split.get()})
        SetTorusMesh(**t, 24, 12);
    (*reference)->renderConfig.bandCount = 1;
    (*split)->renderConfig.bandCount = 2;
    (*split)->renderConfig.quarterRowSplits = 2;
    for (int model = 0; model < 21; ++model) {
        SCOPED_TRACE(model);
        for (auto* t : {reference.get(), split.get()}) {
            SetState(**t, Row::DrawModel, uint8_t(model));
            SetState(**t, Row::MotionBlur, model % 3 == 0 ? State::On : State::Off);
            (*t)->view.TurnY = uint32_t(model * 9);
            (*t)->view.TurnX = 40;
        }
        for (int frame = 0; frame < 2; ++frame) {
            RenderFrame(**reference);
            RenderFrame(**split);
            const std::vector<uint32_t> picture = Picture(**reference);
            ASSERT_TRUE(std::any_of(picture.begin(), picture.end(), [](uint32_t px) { return (px & 0xFFFFFF) != 0; }))
                << "nothing drawn, so the comparison shows nothing";
            ASSERT_EQ(picture, Picture(**split)) << "frame " << frame;
        }
    }
}

// Models 9 to 13 are drawn in bands, each band's task walking every edge (or
// face, for model 10) whole and writing its own rows; the picture must be
// that of one pass over the whole view on the main thread: per pixel model
// 9's later edge still wins, model 11 and 12's depth test sees the same
// depths, and model 10's and model 9's float sums are walked from the top
// end. Two and three bands, several turns, so many edges cross the bands'
// boundaries.
TEST(FrameThreaded, BandedLineModelsDrawTheWholeViewPicture)
{
    auto whole = MakeTestProgram(kScreenW, kScreenH);
    auto banded = MakeTestProgram(kScreenW, kScreenH);
    for (auto* t : {whole.get(), banded.get()})
        SetTorusMesh(**t, 36, 14);
    for (int bands : {2, 3}) {
        (*banded)->renderConfig.bandCount = bands;
        for (int model = 9; model <= 13; ++model) {
            for (uint32_t turn : {0u, 37u, 90u}) {
                SCOPED_TRACE(::testing::Message() << "bands " << bands << " model " << model << " turn " << turn);
                for (auto* t : {whole.get(), banded.get()}) {
                    SetState(**t, Row::DrawModel, uint8_t(model));
                    (*t)->view.TurnY = turn;
                    (*t)->view.TurnX = 3 * turn + 11;
                }
                DrawFrame(FrameRecordsOf(**whole), LineModelPass::WholeView);
                RenderFrame(**banded);
                const std::vector<uint32_t> picture = Picture(**whole);
                ASSERT_GT(std::count_if(picture.begin(), picture.end(), [](uint32_t px) { return px != 0; }), 200);
                ASSERT_EQ(picture, Picture(**banded));
            }
        }
    }
}

} // namespace

// ---- the rows the loop and the pipeline read ---------------------------------

// Keys as the window procedure gets them: F12 "rotary", F1 "mot. blur",
// F11 "run / stop" only change states that the next turn reads; Space
// advances "dr. model" and its command blacks the name strip at once.
TEST(FrameCommands, KeysChangeWhatTheNextTurnDoes)
{
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    SetTorusMesh(p, 12, 6);
    auto press = [&](uint16_t key) { HandleMessage(p, Message{MessageKind::KeyDown, key}); };
    const int W = p.screen.W;

    RunTurn(p);
    EXPECT_EQ(p.view.TurnY, 1u) << "runs about y at start";
    press(0x7B);     // rotary: y -> x
    RunTurn(p);
    EXPECT_EQ(p.view.TurnY, 1u);
    EXPECT_EQ(p.view.TurnX, 1u);
    press(0x7A);     // run / stop: run -> stop
    RunTurn(p);
    EXPECT_EQ(p.view.TurnX, 1u);

    const size_t before = t->script.presentations.size();
    press(0x20);     // dr. model: 0 -> 1
    EXPECT_EQ(DrawModel(p.panel.buttons), 1);
    bool stripShown = false;
    for (size_t i = before; i < t->script.presentations.size(); ++i) {
        const auto& shown = t->script.presentations[i];
        stripShown |= shown.x == 0 && shown.y == 0 && shown.width == W && shown.height == 30;
    }
    EXPECT_TRUE(stripShown);

    std::fill(p.screen.FrameBuffer, p.screen.FrameBuffer + size_t(W) * p.screen.H, 0x00808080u);
    press(0x70);     // mot. blur: off -> on
    RunTurn(p);
    EXPECT_EQ(p.screen.FrameBuffer[0], 0u) << "row 0 is black after a smear";
    EXPECT_EQ(p.screen.FrameBuffer[size_t(p.screen.H - 1) * W], 0x00808080u) << "the last row is kept";
}

// ---- drag preview -----------------------------------------------------------

// While an element is dragged, the frame shows it moved by the drag in x and
// y only; the object itself is unchanged until the drag is committed.
TEST(RenderFrame, DragPreviewMovesOnlyTheDraggedCornersInXAndY)
{
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    SetTorusMesh(p, 12, 6);
    SetState(p, Row::DrawModel, 2);
    p.view.TurnY = 30;
    RenderFrame(p);
    const std::vector<Float3> still(p.mesh.ViewPositions, p.mesh.ViewPositions + p.mesh.VertexCount);
    const std::vector<Float3> object(p.mesh.Vertices, p.mesh.Vertices + p.mesh.VertexCount);
    const Face f = p.mesh.Faces[5];
    const Edge e = p.mesh.Edges[7];
    struct Case {
        const char* what;
        uint8_t mode;
        int32_t vertex, face, edge;     // picked ids, index + 1
        std::vector<int32_t> moved;
    };
    const Case cases[] = {
        {"vertex", State::EditVertex, 4, 0, 0, {3}},
        {"face", State::EditFace, 0, 6, 0, {f.i0, f.i1, f.i2}},
        {"edge", State::EditEdge, 0, 0, 8, {e.a, e.b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetState(p, Row::EditMesh, c.mode);
        p.edit = EditSelection{};
        p.edit.vertex = c.vertex;
        p.edit.face = c.face;
        p.edit.edge = c.edge;
        p.edit.dragStart[0] = 40, p.edit.dragStart[1] = 30;
        p.edit.dragCurrent[0] = 50, p.edit.dragCurrent[1] = 30;     // 10 pixels right
        RenderFrame(p);
        for (int i = 0; i < p.mesh.VertexCount; ++i) {
            const bool dragged = std::find(c.moved.begin(), c.moved.end(), i) != c.moved.end();
            const Float3 got = p.mesh.ViewPositions[i], was = still[size_t(i)];
            ASSERT_NEAR(got.x, was.x + (dragged ? 10.f : 0.f), dragged ? 1e-4f : 0.f) << i;
            ASSERT_EQ(got.y, was.y) << i;
            ASSERT_EQ(got.z, was.z) << i;
            ASSERT_EQ(p.mesh.Vertices[i].x, object[size_t(i)].x) << i;
        }
    }
}

// ---- Bezier control points ----------------------------------------------------

TEST(RenderFrame, ControlPointsAreTransformedOnlyWhileASurfaceIsShown)
{
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    SetTorusMesh(p, 12, 6);
    const Float3 marker = {-1, -2, -3};
    p.view.ViewControlPoints[0] = marker;
    RenderFrame(p);
    EXPECT_EQ(p.view.ViewControlPoints[0].x, marker.x) << "transformed while \"bezier sr.\" is off";

    AdvanceButton(p.panel, RowOf(p.panel.buttons, Row::BezierSurface));     // off -> pot
    RunCommand(p, int(Row::BezierSurface));
    p.panel.PendingCommand = 0;
    ASSERT_NE(p.bezier.current.points, nullptr);
    ASSERT_EQ(p.bezier.current.pointCount, 306);
    RenderFrame(p);
    const float z = p.view.ZoomScale, cx = float(p.screen.W / 2), cy = float(p.screen.H / 2);
    for (int i = 0; i < p.bezier.current.pointCount; ++i) {
        const Float3 c = p.bezier.current.points[i], v = p.view.ViewControlPoints[i];
        ASSERT_EQ(v.x, c.x * z + cx) << i;
        ASSERT_EQ(v.y, c.y * z + cy) << i;
        ASSERT_EQ(v.z, c.z * z) << i;
    }
}

// ---- model 0's per-vertex shadow points ----------------------------------------

// The frame computes each vertex's shadow point once, in slices over the
// workers, into the mesh's ViewCorners; the floor of two bands drawn from
// them equals the floor of one pass over the whole view. The entries start
// as garbage, so a vertex that no slice covers shows.
TEST(RenderFrame, ShadowPointsLookedUpPerVertexDrawTheSameFloor)
{
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    SetTorusMesh(p, 24, 12);
    p.view.TurnY = 40;
    p.view.TurnX = 20;
    SetState(p, Row::DrawModel, 1);
    RenderFrame(p);     // the view positions, and a picture to draw the floor over
    const FrameInputs in{&p.mesh, &p.lights, &p.materials, &p.screen, 0};
    const size_t n = size_t(p.screen.W) * size_t(p.screen.H);
    // Both draws start from the same picture and depths.
    const std::vector<uint32_t> startPicture = Picture(p);
    const std::vector<uint32_t> startDepth(p.screen.ZBuffer, p.screen.ZBuffer + n);
    DrawFloorAndShadows(in);
    const std::vector<uint32_t> whole = Picture(p);
    const std::vector<uint32_t> wholeDepth(p.screen.ZBuffer, p.screen.ZBuffer + n);
    ASSERT_NE(whole, startPicture);
    std::copy(startPicture.begin(), startPicture.end(), p.screen.FrameBuffer);
    std::copy(startDepth.begin(), startDepth.end(), p.screen.ZBuffer);
    std::memset(static_cast<void*>(p.mesh.ViewCorners), 0x5A, size_t(p.mesh.VertexCount) * sizeof(VertexCorner));
    const int32_t V = p.mesh.VertexCount;
    ComputeShadowPoints(in, 0, V / 3);
    ComputeShadowPoints(in, V / 3, V);
    DrawFloorAndShadowsBand(in, BandFor(1, 2, p.screen.H));
    DrawFloorAndShadowsBand(in, BandFor(0, 2, p.screen.H));
    EXPECT_EQ(Picture(p), whole);
    EXPECT_TRUE(std::equal(wholeDepth.begin(), wholeDepth.end(), p.screen.ZBuffer));
}

// Model 0 keeps its floor between frames while the Texture stays the same,
// and while the picture still holds the last frame's floor it draws only
// where the last frame's faces were and where the shadow changed. Such
// frames must draw what frames that draw the floor anew draw (one thread,
// FloorKept cleared before each), pictures and depths, through a sequence
// of turns, a zoom out that uncovers floor the object and its shadow hid,
// moved lights, a changed texel, a scrolled Texture, normals and edit
// markers drawn over the picture, a frame of another model, and motion
// blur; on the fixed counts and on one and several threads, whose workers
// mark the shadows of their own faces in sets of their own.
TEST(FrameThreaded, KeptFloorDrawsWhatADrawnFloorDraws)
{
    constexpr int kScreenWidth = 800, kScreenHeight = 420;
    auto drawnProgram = MakeTestProgram(kScreenWidth, kScreenHeight, 3, 1);
    Program& drawn = **drawnProgram;
    ASSERT_TRUE(FloorFitsInShadowMask(drawn.screen.W, drawn.screen.H)) << "the view is too small to keep a floor";
    ASSERT_GT(ShadowMarkSetsFor(drawn.screen.W, drawn.screen.H, 9), 1) << "no room for a set of marks per thread";
    const int counts[] = {0, 1, 3, 8};
    std::vector<std::unique_ptr<TestProgram>> keptPrograms;
    for (int threads : counts)
        keptPrograms.push_back(MakeTestProgram(kScreenWidth, kScreenHeight, 3, threads));
    const size_t n = size_t(drawn.screen.W) * size_t(drawn.screen.H);
    constexpr uint32_t cornerTexel = kMapSize + 1;     // texel (1, 1), the floor's pixel (1, 1)
    using Change = void (*)(Program&);
    struct Step {
        const char* what;
        Change before;              // before the frame
        Change after = nullptr;     // after it, over its picture
        bool floorLeft = true;      // the next frame may draw over this one's floor
    };
    const Step steps[] = {
        {"first frame", [](Program&) {}},
        {"same frame again", [](Program&) {}},
        {"turned", [](Program& p) { p.view.TurnY += 17; }},
        {"turned on", [](Program& p) { p.view.TurnY += 3; }},
        {"turned on, about x", [](Program& p) { p.view.TurnX += 5; }},
        {"zoomed", [](Program& p) { p.view.ZoomScale *= 1.25f; }},
        {"zoomed out", [](Program& p) { p.view.ZoomScale *= 0.5f; }},
        {"lights moved",
         [](Program& p) {
             p.lights.SpotLight.x += 40.f;
             p.lights.ShadowLight[0] += 0.1f;
             NormaliseShadowLight(p.lights);
         }},
        {"face normals drawn", [](Program& p) { SetState(p, Row::DrawNormals, State::NormalsFace); }, nullptr, false},
        {"face normals off", [](Program& p) { SetState(p, Row::DrawNormals, State::NormalsOff); }},
        {"edit markers over the picture", [](Program& p) { p.view.TurnY += 7; },
         [](Program& p) { DrawMeshMarkers(p.mesh, State::EditFace, p.screen); }, false},
        {"after the markers", [](Program& p) { p.view.TurnY += 7; }},
        {"a frame of model 1 between",
         [](Program& p) {
             SetState(p, Row::DrawModel, 1);
             RenderFrame(p);
             SetState(p, Row::DrawModel, 0);
         }},
        {"one texel changed", [](Program& p) { p.materials.Texture[cornerTexel] ^= 0x00A05010u; }},
        {"texture scrolled", [](Program& p) { ScrollTexture(p.materials.Texture, 3, 5); }},
        {"turned after the texture", [](Program& p) { p.view.TurnY += 11; }},
        {"motion blur", [](Program& p) { SetState(p, Row::MotionBlur, State::On); }, nullptr, false},
        {"motion blur, turned", [](Program& p) { p.view.TurnX += 9; }, nullptr, false},
        {"motion blur off", [](Program& p) { SetState(p, Row::MotionBlur, State::Off); }},
        {"turned after the blur", [](Program& p) { p.view.TurnY += 13; }},
    };
    std::vector<Program*> all{&drawn};
    for (auto& t : keptPrograms)
        all.push_back(&**t);
    for (Program* p : all) {
        SetTorusMesh(*p, 48, 24);
        SetState(*p, Row::DrawModel, 0);
        p->view.TurnY = 40;
        p->view.TurnX = 20;
    }
    uint32_t lastCorner = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (Program* p : all)
            step.before(*p);
        drawn.screen.FloorKept = false;
        RenderFrame(drawn);
        if (step.after)
            step.after(drawn);
        for (size_t i = 0; i < keptPrograms.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << counts[i] << " threads (0: the fixed counts)");
            Program& kept = **keptPrograms[i];
            RenderFrame(kept);
            if (step.after)
                step.after(kept);
            ASSERT_TRUE(kept.screen.FloorKept);
            ASSERT_EQ(kept.screen.drawn.floorLeft, step.floorLeft);
            ASSERT_EQ(Picture(kept), Picture(drawn));
            ASSERT_TRUE(std::equal(kept.screen.ZBuffer, kept.screen.ZBuffer + n, drawn.screen.ZBuffer));
        }
        const uint32_t corner = drawn.screen.FrameBuffer[size_t(drawn.screen.W) + 1];
        if (std::string(step.what) == "one texel changed") {
            EXPECT_NE(corner, lastCorner) << "the changed texel is not on the floor";
        }
        lastCorner = corner;
    }
}

// Large objects are transformed in slices on several workers; every point
// must come out as one pass over the whole array gives it.
TEST(FrameThreaded, LargeObjectsTransformAsInOnePass)
{
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    SetTorusMesh(p, 128, 72);     // 9,216 vertices: positions and normals past the split size
    Mesh& m = p.mesh;
    m.MergedVertexCount = 1001;
    p.merge.MergeHandles[3] = 300;
    SetState(p, Row::DrawModel, 14);
    SetState(p, Row::DrawNormals, State::NormalsFace);
    p.view.TurnY = 77;
    p.view.TurnZ = 13;
    RenderFrame(p);

    const size_t V = size_t(m.VertexCount), own = V - size_t(m.MergedVertexCount), F = size_t(m.FaceCount);
    std::vector<Float3> positions(V + 2), normals(V + 2), faceNormals(F + 2);
    Mat3 scaled = p.view.ViewMatrix;
    ScaleMatrix(scaled, p.view.ZoomScale);
    TransformPoints(m.Vertices, positions.data(), own, scaled);
    ScaleMatrix(scaled, 300.f / 200.f);
    TransformPoints(m.Vertices + own, positions.data() + own, V - own, scaled);
    TransformPoints(m.VertexNormals, normals.data(), V, p.view.ViewMatrix);
    TransformPoints(m.FaceNormals, faceNormals.data(), F, p.view.ViewMatrix);
    const float cx = float(p.screen.W / 2), cy = float(p.screen.H / 2);
    for (size_t i = 0; i < V; ++i) {
        ASSERT_EQ(m.ViewPositions[i].x, positions[i].x + cx) << i;
        ASSERT_EQ(m.ViewPositions[i].y, positions[i].y + cy) << i;
        ASSERT_EQ(m.ViewPositions[i].z, positions[i].z) << i;
        ASSERT_EQ(std::memcmp(&m.ViewVertexNormals[i], &normals[i], sizeof(Float3)), 0) << i;
    }
    for (size_t f = 0; f < F; ++f)
        ASSERT_EQ(std::memcmp(&m.ViewFaceNormals[f], &faceNormals[f], sizeof(Float3)), 0) << f;
}

// ---- per-vertex corner values ---------------------------------------------------

// After a frame, the mesh's ViewCorners hold the values of the positions the
// faces are drawn at (centred, with the dragged vertex and the merged
// object moved) for the frame's model, every vertex filled: the same as one
// pass of ComputeVertexCorners over the finished positions.
TEST(RenderFrame, VertexCornerValuesFollowTheFinishedPositions)
{
    auto t = MakeTestProgram(kScreenW, kScreenH);
    Program& p = **t;
    SetTorusMesh(p, 24, 12);
    p.view.TurnY = 40;
    p.view.TurnX = 70;
    p.mesh.MergedVertexCount = 50;
    p.merge.MergeHandles[0] = 210;
    p.merge.MergeHandles[2] = 190;
    SetState(p, Row::EditMesh, State::EditVertex);
    p.edit = EditSelection{};
    p.edit.vertex = 8;
    p.edit.dragStart[0] = 40, p.edit.dragStart[1] = 30;
    p.edit.dragCurrent[0] = 47, p.edit.dragCurrent[1] = 21;
    const size_t V = size_t(p.mesh.VertexCount);
    for (int model : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}) {
        SCOPED_TRACE(model);
        SetState(p, Row::DrawModel, uint8_t(model));
        std::memset(static_cast<void*>(p.mesh.ViewCorners), 0x5A, V * sizeof(VertexCorner));
        RenderFrame(p);
        const std::vector<VertexCorner> frame(p.mesh.ViewCorners, p.mesh.ViewCorners + V);
        ComputeVertexCorners(FrameInputs{&p.mesh, &p.lights, &p.materials, &p.screen, model}, 0, int32_t(V));
        for (size_t i = 0; i < V; ++i) {
            const VertexCorner& got = frame[i];
            const VertexCorner& want = p.mesh.ViewCorners[i];
            ASSERT_EQ(got.at.p.x, want.at.p.x) << i;
            ASSERT_EQ(got.at.p.y, want.at.p.y) << i;
            ASSERT_EQ(got.at.zi, want.at.zi) << i;
            ASSERT_EQ(FloatBits(got.at.zf), FloatBits(want.at.zf)) << i;
            ASSERT_EQ(got.lookup, want.lookup) << i;
        }
    }
}

// The long pipe: control polygon, curve sampling, the tube and the curve editor.
#include "modelling/pipe.h"

#include "base/simd.h"
#include "scene/mesh.h"
#include "base/vec.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

void SetState(Program& p, Row row, uint8_t state) { RowOf(p.panel.buttons, row).state = state; }

void Press(Program& p, Row row, uint8_t newState)
{
    SetState(p, row, newState);
    RunCommand(p, int(row));
}

bool SameBits(Float3 a, Float3 b) { return std::memcmp(&a, &b, sizeof(Float3)) == 0; }
bool Finite(Float3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float Length(Float3 v) { return std::sqrt(Vec3Dot(v, v)); }

// A 200 x 200 view; the zoom puts the fitted circle well inside it.
std::unique_ptr<TestProgram> MakePipeProgram(float zoom = 60.f)
{
    auto t = MakeTestProgram(600, 300);
    (*t)->view.ZoomScale = zoom;
    return t;
}

void Send(Program& p, MessageKind kind, int x, int y)
{
    Message m{kind};
    m.x = int16_t(x);
    m.y = int16_t(y);
    HandleMessage(p, m);
}

} // namespace

TEST(PipeCircle, StartUpPolygonIs25PointsAt15DegreeSteps)
{
    auto t = MakeTestProgram();
    const PipeState& pipe = (*t)->pipe;
    ASSERT_EQ(pipe.PipeSegments, 8);
    ASSERT_EQ(PipeControlPointCount(pipe), 25);
    for (int k = 0; k < 25; ++k) {
        const double a = k * 15.0 * std::numbers::pi / 180.0;
        EXPECT_NEAR(pipe.PipeControlPoints[k].x, std::cos(a), 1e-6) << k;
        EXPECT_NEAR(pipe.PipeControlPoints[k].y, std::sin(a), 1e-6) << k;
        EXPECT_EQ(pipe.PipeControlPoints[k].z, 0.f) << k;
    }
    EXPECT_TRUE(SameBits(pipe.PipeControlPoints[24], pipe.PipeControlPoints[0]));
}

TEST(PipeCircle, SegmentButtonSetsTheCountAndRewritesThePolygon)
{
    struct Case {
        uint8_t state;
        int segments, points, half;
    };
    const Case cases[] = {{0, 2, 7, 3}, {1, 4, 13, 6}, {2, 8, 25, 12}, {3, 11, 34, 17}};
    auto t = MakeTestProgram();
    Program& p = **t;
    for (const Case& c : cases) {
        p.pipe.PipeControlPoints[0] = {5.f, 5.f, 5.f};     // an edit, lost by the press
        Press(p, Row::PipeSegments, c.state);
        SCOPED_TRACE(c.segments);
        ASSERT_EQ(p.pipe.PipeSegments, c.segments);
        ASSERT_EQ(PipeControlPointCount(p.pipe), c.points);
        for (int k = 0; k < c.points; ++k) {
            const double a = k * std::numbers::pi / c.half;
            EXPECT_NEAR(p.pipe.PipeControlPoints[k].x, std::cos(a), 1e-6) << k;
            EXPECT_NEAR(p.pipe.PipeControlPoints[k].y, std::sin(a), 1e-6) << k;
        }
        const bool closes = c.segments % 2 == 0;
        EXPECT_EQ(SameBits(p.pipe.PipeControlPoints[c.points - 1], p.pipe.PipeControlPoints[0]), closes);
    }
}

TEST(PipeCurve, FourWideSamplesEqualTheScalarRule)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> coordinate(-300.f, 300.f);
    Float3 control[kMaxPipeControlPoints];
    for (Float3& c : control)
        c = {coordinate(random), coordinate(random), coordinate(random)};
    std::vector<Float3> out(4096);
    for (uint8_t kind : {State::CurveBezier, State::CurveBSpline}) {
        for (int segments : {2, 4, 11}) {
            for (int quality : {4, 5, 8, 12, 16}) {
                SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " S " << segments << " N " << quality);
                const int segmentCount = kind == State::CurveBSpline ? 3 * segments - 2 : segments;
                const int32_t n = EvaluatePipeCurve(control, quality, segments, kind, out.data(), out.size());
                ASSERT_EQ(n, segmentCount * quality);
                const float step = ApproxRcp(float(quality));
                for (int i = 0; i < segmentCount; ++i) {
                    const Float3* four = control + (kind == State::CurveBSpline ? i : 3 * i);
                    for (int k = 1; k <= quality; ++k)
                        ASSERT_TRUE(SameBits(out[size_t(i * quality + k - 1)],
                                             PipeCurvePointScalar(four, float(k) * step, kind)))
                            << "segment " << i << " sample " << k;
                    // A Bezier segment's last sample lies at t about 1: its last control point.
                    if (kind == State::CurveBezier) {
                        const Float3 end = out[size_t(i * quality + quality - 1)];
                        EXPECT_LT(Length(Vec3Sub(end, four[3])), 1.f);
                    }
                }
            }
        }
    }
}

TEST(PipeCurve, NeverWritesPastTheCapacity)
{
    Float3 control[kMaxPipeControlPoints] = {};
    Float3 out[12];
    const Float3 guard = {-7.f, -7.f, -7.f};
    for (Float3& o : out)
        o = guard;
    for (size_t capacity : {size_t(0), size_t(3), size_t(6), size_t(10)}) {
        EXPECT_EQ(EvaluatePipeCurve(control, 16, 11, State::CurveBSpline, out, capacity), int32_t(capacity));
        for (size_t i = capacity; i < std::size(out); ++i)
            EXPECT_TRUE(SameBits(out[i], guard)) << capacity << " " << i;
    }
}

TEST(PipeMesh, RingsAreSquaresAcrossThePathJoinedInTheStatedOrder)
{
    // A helix: no three points collinear.
    std::vector<Float3> path;
    for (int j = 0; j < 20; ++j)
        path.push_back({100.f * std::cos(0.3f * j), 100.f * std::sin(0.3f * j), 8.f * j});
    std::vector<Float3> v(80);
    std::vector<Face> f(200);
    const PipeMeshCounts counts = BuildPipeMesh(path.data(), 20, 20, 4, kPipeRadius, v.data(), f.data());
    EXPECT_EQ(counts.vertexCount, 80);
    EXPECT_EQ(counts.faceCount, 2 * 4 * 18);
    // The last two rings have no q(j + 2) of their own (see below).
    for (int j = 0; j + 2 < 20; ++j) {
        Float3 T = Vec3Sub(path[size_t(j + 1)], path[size_t(j)]);
        Vec3Normalize(T);
        for (int k = 0; k < 4; ++k) {
            const Float3 spoke = Vec3Sub(v[size_t(j * 4 + k)], path[size_t(j)]);
            const Float3 next = Vec3Sub(v[size_t(j * 4 + (k + 1) % 4)], path[size_t(j)]);
            EXPECT_NEAR(Length(spoke), kPipeRadius, 0.02f) << j << " " << k;
            EXPECT_NEAR(Vec3Dot(spoke, T), 0.f, 0.02f) << j << " " << k;
            EXPECT_NEAR(Vec3Dot(spoke, next), 0.f, 0.1f) << j << " " << k;
        }
    }
    const Face ring0[8] = {{0, 1, 4}, {5, 4, 1}, {1, 2, 5}, {6, 5, 2}, {2, 3, 6}, {7, 6, 3}, {3, 4, 7}, {0, 4, 3}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f[size_t(i)].i0, ring0[i].i0) << i;
        EXPECT_EQ(f[size_t(i)].i1, ring0[i].i1) << i;
        EXPECT_EQ(f[size_t(i)].i2, ring0[i].i2) << i;
    }
    EXPECT_EQ(f[8].i0, 4);      // ring 1 to ring 2 starts at 4
    EXPECT_EQ(f[8].i2, 8);
}

TEST(PipeMesh, CollinearAndRepeatedPathPointsStillGiveSquareRings)
{
    struct Case {
        const char* name;
        std::vector<Float3> path;
    };
    std::vector<Float3> line, repeated, bend;
    for (int j = 0; j < 8; ++j)
        line.push_back({10.f * j, 5.f * j, -2.f * j});
    repeated = {{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 0, 0}, {20, 0, 0}, {30, 5, 0}, {40, 20, 0}};
    // Straight, then a bend: the carried binormal is turned across the new direction.
    bend = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {30, 10, 0}, {30, 20, 0}, {30, 30, 0}, {30, 40, 0}};
    const Case cases[] = {{"line", line}, {"repeated", repeated}, {"bend", bend}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = int32_t(c.path.size());
        std::vector<Float3> v(size_t(n) * 4);
        std::vector<Face> f(size_t(n) * 8);
        BuildPipeMesh(c.path.data(), n, n, 4, kPipeRadius, v.data(), f.data());
        for (int32_t j = 0; j < n; ++j) {
            for (int k = 0; k < 4; ++k) {
                const Float3 corner = v[size_t(j * 4 + k)];
                ASSERT_TRUE(Finite(corner)) << j << " " << k;
                EXPECT_NEAR(Length(Vec3Sub(corner, c.path[size_t(j)])), kPipeRadius, 0.02f) << j << " " << k;
            }
            // Where the ring has a frame of its own, it lies across the path.
            if (j + 2 < n) {
                Float3 T = Vec3Sub(c.path[size_t(j + 1)], c.path[size_t(j)]);
                Vec3Normalize(T);
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(Vec3Dot(Vec3Sub(v[size_t(j * 4 + k)], c.path[size_t(j)]), T), 0.f, 0.02f)
                        << j << " " << k;
            }
        }
    }
}

TEST(PipeMesh, RingsWhoseFrameNeedsUnreadPointsTakeTheFrameBefore)
{
    // The B-spline tube's last two rings would read q(P) and q(P + 1).
    std::vector<Float3> path;
    for (int j = 0; j < 16; ++j)
        path.push_back({50.f * std::cos(0.4f * j), 50.f * std::sin(0.4f * j), 3.f * j});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    path.push_back({nan, nan, nan});
    path.push_back({nan, nan, nan});
    std::vector<Float3> v(64);
    std::vector<Face> f(112);
    const PipeMeshCounts counts = BuildPipeMesh(path.data(), 16, 16, 4, kPipeRadius, v.data(), f.data());
    EXPECT_EQ(counts.vertexCount, 64);
    EXPECT_EQ(counts.faceCount, 112);
    for (const Float3& corner : v)
        ASSERT_TRUE(Finite(corner));
    // Rings 14 and 15 are ring 13's square, moved to their own centres.
    for (int j : {14, 15}) {
        for (int k = 0; k < 4; ++k) {
            const Float3 want = Vec3Sub(v[size_t(13 * 4 + k)], path[13]);
            const Float3 got = Vec3Sub(v[size_t(j * 4 + k)], path[size_t(j)]);
            EXPECT_NEAR(got.x, want.x, 1e-4f) << j << " " << k;
            EXPECT_NEAR(got.y, want.y, 1e-4f) << j << " " << k;
            EXPECT_NEAR(got.z, want.z, 1e-4f) << j << " " << k;
        }
    }
}

TEST(LongPipeCommand, BuildsTheTubeOfTheLastEditFrame)
{
    struct Case {
        const char* name;
        uint8_t segmentState, qualityState, kind;
        int vertices, faces;
    };
    const Case cases[] = {
        {"defaults", 2, 2, State::CurveBezier, 336, 656},
        {"Bspl S 2 N 4", 0, 0, State::CurveBSpline, 64, 112},
        {"Bezr S 11 N 16", 3, 3, State::CurveBezier, 4 * 160, 8 * 158},
        {"Bspl S 11 N 16", 3, 3, State::CurveBSpline, 4 * 496, 8 * 494},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = MakePipeProgram();
        Program& p = **t;
        if (c.segmentState != 2)
            Press(p, Row::PipeSegments, c.segmentState);
        if (c.qualityState != 2)
            Press(p, Row::PipeQuality, c.qualityState);
        SetState(p, Row::PipeCurveKind, c.kind);
        p.mesh.MergedVertexCount = 0;
        Press(p, Row::LongPipe, State::PipeEdit);
        RunPipeEditFrame(p);
        Press(p, Row::LongPipe, State::PipeCalc);
        ASSERT_EQ(p.mesh.VertexCount, c.vertices);
        ASSERT_EQ(p.mesh.FaceCount, c.faces);
        EXPECT_EQ(p.mesh.MergedVertexCount, 0);
        for (int32_t i = 0; i < p.mesh.VertexCount; ++i)
            ASSERT_TRUE(Finite(p.mesh.Vertices[i])) << i;
        for (int32_t i = 0; i < p.mesh.FaceCount; ++i) {
            const Face f = p.mesh.Faces[i];
            ASSERT_TRUE(f.i0 >= 0 && f.i1 >= 0 && f.i2 >= 0 && f.i0 < c.vertices && f.i1 < c.vertices
                        && f.i2 < c.vertices);
        }
        EXPECT_GT(p.mesh.EdgeCount, 0);
    }
}

TEST(LongPipeCommand, CalcWithoutAnEditFrameForTheSettingsTakesTheCurveThroughTheCurrentView)
{
    auto withFrame = MakePipeProgram();
    auto without = MakePipeProgram();
    for (Program* p : {&**withFrame, &**without}) {
        Press(*p, Row::PipeSegments, 0);
        Press(*p, Row::PipeQuality, 0);
        SetState(*p, Row::PipeCurveKind, State::CurveBSpline);
        Press(*p, Row::LongPipe, State::PipeEdit);
    }
    RunPipeEditFrame(**withFrame);
    for (Program* p : {&**withFrame, &**without})
        Press(*p, Row::LongPipe, State::PipeCalc);
    ASSERT_EQ((*without)->mesh.VertexCount, 64);
    ASSERT_EQ((*without)->mesh.FaceCount, 112);
    EXPECT_EQ(std::memcmp((*without)->mesh.Vertices, (*withFrame)->mesh.Vertices, 64 * sizeof(Float3)), 0);
}

TEST(LongPipeCommand, AFailedReservationKeepsTheObject)
{
    auto t = MakePipeProgram();
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    Press(p, Row::LongPipe, State::PipeEdit);
    RunPipeEditFrame(p);
    const Float3* vertices = p.mesh.Vertices;
    t->script.failReservationNumber = t->script.reservationsMade + 4;
    Press(p, Row::LongPipe, State::PipeCalc);
    ASSERT_EQ(t->script.errors.size(), 1u);
    EXPECT_EQ(t->script.errors[0], "Memory fail.");
    EXPECT_EQ(p.mesh.VertexCount, 3);
    EXPECT_EQ(p.mesh.Vertices, vertices);
}

TEST(LongPipeCommand, OffRecreatesTheCurrentObjectChoice)
{
    auto t = MakePipeProgram();
    Program& p = **t;
    Press(p, Row::LongPipe, State::PipeEdit);
    RunPipeEditFrame(p);
    Press(p, Row::LongPipe, State::PipeCalc);
    ASSERT_EQ(p.mesh.VertexCount, 336);
    SetState(p, Row::CurrentObject, State::ObjectHeart);
    Press(p, Row::LongPipe, State::PipeOff);
    EXPECT_EQ(p.mesh.VertexCount, 76);
    EXPECT_EQ(p.mesh.FaceCount, 108);
    // The polygon is kept for the next edit.
    EXPECT_NEAR(p.pipe.PipeControlPoints[6].y, 1.f, 1e-3f);
}

TEST(PipeEditFrame, DrawsTheCurveThePolygonAndMarkersInsideTheMargins)
{
    // Zoom 97 puts the points at 0 and 90 degrees 3 pixels from the far edges.
    auto t = MakePipeProgram(97.f);
    Program& p = **t;
    Press(p, Row::LongPipe, State::PipeEdit);
    RunPipeEditFrame(p);
    const int W = p.screen.W, H = p.screen.H;
    int white = 0, green = 0;
    for (int i = 0; i < W * H; ++i) {
        white += p.screen.FrameBuffer[i] == 0x00FFFFFFu;
        green += p.screen.FrameBuffer[i] == 0x0000FF00u;
    }
    EXPECT_GT(white, 50);
    EXPECT_GT(green, 50);
    for (int k = 0; k < 25; ++k) {
        const Float3 q = p.pipe.PipeViewControlPoints[k];
        const int x = RoundToInt(q.x), y = RoundToInt(q.y);
        const bool marked = 4 <= x && x < W - 4 && 4 <= y && y < H - 4;
        if (k == 0 || k == 6) {
            EXPECT_FALSE(marked) << k;
        }
        if (!marked)
            continue;
        EXPECT_EQ(p.screen.PickBuffer[(y - 3) * W + x - 3], uint32_t(k + 1)) << k;
        EXPECT_EQ(p.screen.PickBuffer[(y + 2) * W + x + 2], uint32_t(k + 1)) << k;
        EXPECT_EQ(p.screen.PickBuffer[(y + 3) * W + x + 3], 0u) << k;
        EXPECT_EQ(p.screen.FrameBuffer[(y + 2) * W + x + 2], 0x00FFFF00u) << k;
    }
    EXPECT_EQ(p.screen.PickBuffer[100 * W + 100], 0u);
}

TEST(PipeEditFrame, ALeftDragOfAControlPointIsCommittedThroughTheInverseView)
{
    auto t = MakePipeProgram();
    Program& p = **t;
    Press(p, Row::LongPipe, State::PipeEdit);
    RunPipeEditFrame(p);
    const int k = 3;
    const Float3 before = p.pipe.PipeControlPoints[k];
    const int x = RoundToInt(p.pipe.PipeViewControlPoints[k].x), y = RoundToInt(p.pipe.PipeViewControlPoints[k].y);
    // Client = view + (1, 30) for the press; moves and the release use (x, y - 30).
    Send(p, MessageKind::LeftButtonDown, x + 1, y + 30);
    ASSERT_EQ(p.edit.vertex, k + 1);
    Send(p, MessageKind::MouseMove, x + 12, y + 30 + 7);
    EXPECT_EQ(p.edit.dragCurrent[0], x + 12);
    RunPipeEditFrame(p);
    const Float3 moved = p.pipe.PipeViewControlPoints[k];
    EXPECT_EQ(RoundToInt(moved.x), x + 12);
    EXPECT_EQ(p.screen.PickBuffer[(y + 7) * p.screen.W + x + 12], uint32_t(k + 1));
    Send(p, MessageKind::LeftButtonUp, x + 12, y + 30 + 7);
    EXPECT_EQ(p.edit.vertex, 0);
    // No turn: object = (view - centre) / zoom.
    EXPECT_NEAR(p.pipe.PipeControlPoints[k].x, before.x + 12.f / 60.f, 1e-4f);
    EXPECT_NEAR(p.pipe.PipeControlPoints[k].y, before.y + 7.f / 60.f, 1e-4f);
    EXPECT_NEAR(p.pipe.PipeControlPoints[k].z, 0.f, 1e-6f);
    // The other points stay on the circle.
    EXPECT_NEAR(Length(p.pipe.PipeControlPoints[k + 1]), 1.f, 1e-3f);
}

TEST(PipeEditFrame, ADragDroppedOverAnEmptyPixelChangesNothing)
{
    auto t = MakePipeProgram();
    Program& p = **t;
    Press(p, Row::LongPipe, State::PipeEdit);
    RunPipeEditFrame(p);
    std::vector<Float3> before(p.pipe.PipeControlPoints, p.pipe.PipeControlPoints + 25);
    const int x = RoundToInt(p.pipe.PipeViewControlPoints[2].x), y = RoundToInt(p.pipe.PipeViewControlPoints[2].y);
    Send(p, MessageKind::LeftButtonDown, x + 1, y + 30);
    ASSERT_EQ(p.edit.vertex, 3);
    Send(p, MessageKind::MouseMove, 100, 130);
    // The frame that shows the point at (100, 100) is skipped: nothing is there.
    Send(p, MessageKind::LeftButtonUp, 100, 130);
    EXPECT_EQ(p.edit.vertex, 0);
    EXPECT_EQ(std::memcmp(before.data(), p.pipe.PipeControlPoints, 25 * sizeof(Float3)), 0);
    // Releases outside the view read nothing either.
    Send(p, MessageKind::LeftButtonDown, x + 1, y + 30);
    Send(p, MessageKind::LeftButtonUp, -20, 5);
    EXPECT_EQ(std::memcmp(before.data(), p.pipe.PipeControlPoints, 25 * sizeof(Float3)), 0);
}

TEST(PipeEditFrame, ARightDragTurnsTheCurveEditor)
{
    auto t = MakePipeProgram();
    Program& p = **t;
    Press(p, Row::LongPipe, State::PipeEdit);
    Send(p, MessageKind::RightButtonDown, 50, 80);
    Send(p, MessageKind::MouseMove, 90, 80);
    RunTurn(p);
    EXPECT_EQ(p.view.TurnX, 10u);
    EXPECT_EQ(p.view.TurnY, 0u);
    RunTurn(p);
    // Point 6 is (0, 1, 0): turned about x by 10 steps of pi / 128.
    const double a = 10 * double(kAngleStep);
    const Float3 q = p.pipe.PipeViewControlPoints[6];
    EXPECT_NEAR(q.y, 100.0 + 60.0 * std::cos(a) * (p.pipe.PipeControlPoints[6].y), 1e-3);
    EXPECT_NEAR(q.z, 60.0 * std::sin(a) * (p.pipe.PipeControlPoints[6].y), 1e-3);
    // The editor turns its points exactly as a rendered frame turns the mesh.
    const Mat3 editorTurn = p.view.ViewMatrix;
    RenderFrame(p);
    EXPECT_EQ(std::memcmp(&editorTurn, &p.view.ViewMatrix, sizeof(Mat3)), 0);
    Send(p, MessageKind::RightButtonUp, 90, 80);
    EXPECT_EQ(p.input.DragOrigin[0], 0);
}

TEST(PipeEditFrame, LeavingTheEditorDropsAPickedControlPoint)
{
    // A control point picked in the curve editor must not be committed onto
    // the mesh vertex with the same id once "Long pipe" has moved on.
    auto t = MakePipeProgram();
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    Press(p, Row::LongPipe, State::PipeEdit);
    RunPipeEditFrame(p);
    const int x = RoundToInt(p.pipe.PipeViewControlPoints[2].x), y = RoundToInt(p.pipe.PipeViewControlPoints[2].y);
    Send(p, MessageKind::LeftButtonDown, x + 1, y + 30);
    ASSERT_EQ(p.edit.vertex, 3);
    Message key{MessageKind::KeyDown};
    key.key = 0x50;     // P: "Long pipe" -> "calc", the tube replaces the mesh
    HandleMessage(p, key);
    EXPECT_EQ(p.edit.vertex, 0);
    std::vector<Float3> before(p.mesh.Vertices, p.mesh.Vertices + p.mesh.VertexCount);
    Send(p, MessageKind::LeftButtonUp, x + 5, y + 30);
    EXPECT_EQ(std::memcmp(before.data(), p.mesh.Vertices, before.size() * sizeof(Float3)), 0);
}

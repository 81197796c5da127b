// Bezier patch surfaces: the tea set tables, the patch grid and the "bezier sr." command.
#include "modelling/bezier.h"

#include "base/simd.h"
#include "scene/mesh.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

void SetState(Program& p, Row row, uint8_t state) { RowOf(p.panel.buttons, row).state = state; }

bool SameBits(Float3 a, Float3 b) { return std::memcmp(&a, &b, sizeof(Float3)) == 0; }

struct SetInfo {
    const char* name;
    uint8_t state;
    int indexStart;
    int patches;
    int points;
};
const SetInfo kSets[] = {
    {"teapot", State::BezierTeapot, kTeapotIndexStart, kTeapotPatches, kTeapotPoints},
    {"cup", State::BezierCup, kCupIndexStart, kCupPatches, kCupPoints},
    {"spoon", State::BezierSpoon, kSpoonIndexStart, kSpoonPatches, kSpoonPoints},
};

const Float3* PointsOf(const BezierState& b, uint8_t state)
{
    return state == State::BezierTeapot ? b.teapotPoints : state == State::BezierCup ? b.cupPoints : b.spoonPoints;
}

} // namespace

TEST(TeasetTables, HoldThePublishedCheckValuesZeroBasedAfterStartUp)
{
    auto t = MakeTestProgram();
    const BezierState& b = (*t)->bezier;
    auto expectPoint = [](Float3 p, float x, float y, float z) {
        EXPECT_EQ(p.x, x);
        EXPECT_EQ(p.y, y);
        EXPECT_EQ(p.z, z);
    };
    expectPoint(b.teapotPoints[0], 1.4f, 0.0f, 2.4f);
    expectPoint(b.teapotPoints[1], 1.4f, -0.784f, 2.4f);
    expectPoint(b.teapotPoints[4], 1.3375f, 0.0f, 2.53125f);
    expectPoint(b.cupPoints[0], 0.409091f, 0.772727f, 0.0f);
    expectPoint(b.spoonPoints[0], -0.000107143f, 0.205357f, 0.0f);

    const uint16_t teapot2[16] = {4, 17, 18, 19, 8, 20, 21, 22, 12, 23, 24, 25, 16, 26, 27, 28};
    const uint16_t teapot32[16] = {270, 270, 270, 270, 300, 305, 306, 279, 297, 303, 304, 275, 294, 301, 302, 271};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(b.patchIndices[kTeapotIndexStart + 16 + i], teapot2[i] - 1);
        EXPECT_EQ(b.patchIndices[kTeapotIndexStart + 31 * 16 + i], teapot32[i] - 1);
        for (const SetInfo& s : kSets)
            EXPECT_EQ(b.patchIndices[s.indexStart + i], i) << s.name;
    }
    for (const SetInfo& s : kSets)
        for (int i = 0; i < s.patches * kPatchPoints; ++i)
            ASSERT_LT(b.patchIndices[s.indexStart + i], s.points) << s.name << " entry " << i;
}

TEST(TessellatePatch, WritesTheGridInOrderAndReturnsWhereItEnded)
{
    // n = 2 cells along t, m = 1 along s: 3 x 2 vertices, vertex a (n + 1) + b.
    Float3 control[16];
    for (int i = 0; i < 16; ++i)
        control[i] = {float(i % 4), float(i / 4), float(i)};
    Float3 vertices[8];
    Face faces[6];
    const TessellatedPatch out = TessellatePatch(control, 2, 1, vertices, faces);
    EXPECT_EQ(out.vertexCount, 6);
    EXPECT_EQ(out.faceCount, 4);
    EXPECT_EQ(out.vertexEnd, vertices + 6);
    EXPECT_EQ(out.faceEnd, faces + 4);
    const int expected[4][3] = {{0, 3, 1}, {3, 4, 1}, {1, 4, 2}, {4, 5, 2}};
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(faces[f].i0, expected[f][0]) << f;
        EXPECT_EQ(faces[f].i1, expected[f][1]) << f;
        EXPECT_EQ(faces[f].i2, expected[f][2]) << f;
    }
    // t runs across the rows (y of this net), s along them (x).
    const float halfStep = ApproxRcp(2.f);
    EXPECT_TRUE(SameBits(vertices[1], PatchPointScalar(control, 0.f, halfStep)));
    EXPECT_TRUE(SameBits(vertices[3], PatchPointScalar(control, ApproxRcp(1.f), 0.f)));
    EXPECT_EQ(vertices[1].x, 0.f);
    EXPECT_NEAR(vertices[1].y, 1.5f, 1e-3f);
    EXPECT_NEAR(vertices[3].x, 3.f, 1e-3f);
    EXPECT_EQ(vertices[3].y, 0.f);
}

TEST(TessellatePatch, FourWideRowSumsEqualTheScalarRuleBitForBit)
{
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> coordinate(-3.f, 3.f);
    for (int trial = 0; trial < 200; ++trial) {
        Float3 control[16];
        for (Float3& c : control)
            c = {coordinate(random), coordinate(random), coordinate(random)};
        Float3 vertices[81];
        Face faces[128];
        TessellatePatch(control, 8, 8, vertices, faces);
        const float step = ApproxRcp(8.f);
        float s = 0.f;
        for (int a = 0; a <= 8; ++a, s += step) {
            float tp = 0.f;
            for (int b = 0; b <= 8; ++b, tp += step) {
                const Float3 want = PatchPointScalar(control, s, tp);
                ASSERT_TRUE(SameBits(vertices[a * 9 + b], want))
                    << "trial " << trial << " a " << a << " b " << b << " control[0] = (" << control[0].x << ", "
                    << control[0].y << ", " << control[0].z << ")";
            }
        }
    }
}

TEST(TessellatePatch, PlanarNetsGivePlanarGrids)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-2.f, 2.f);
    Float3 flat[16], tilted[16];
    for (int i = 0; i < 16; ++i) {
        const float x = coordinate(random), y = coordinate(random);
        flat[i] = {x, y, 0.f};
        tilted[i] = {x, y, (5.f - x - 2.f * y) / 3.f};     // x + 2y + 3z = 5
    }
    Float3 v[81];
    Face f[128];
    TessellatePatch(flat, 8, 8, v, f);
    for (const Float3& p : v)
        EXPECT_EQ(p.z, 0.f);
    TessellatePatch(tilted, 8, 8, v, f);
    for (const Float3& p : v)
        EXPECT_NEAR(p.x + 2.f * p.y + 3.f * p.z, 5.f, 1e-4f);
}

TEST(BezierCommand, BuildsEverySetWithoutTheMergeAtToleranceStatesThreeToSix)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    for (const SetInfo& s : kSets) {
        for (uint8_t tol = 3; tol <= 6; ++tol) {
            SetState(p, Row::ApproxTolerance, tol);
            SetState(p, Row::BezierSurface, s.state);
            RunCommand(p, int(Row::BezierSurface));
            SCOPED_TRACE(testing::Message() << s.name << " tolerance state " << int(tol));
            ASSERT_EQ(p.mesh.VertexCount, 81 * s.patches);
            ASSERT_EQ(p.mesh.FaceCount, 128 * s.patches);
            EXPECT_EQ(p.mesh.MergedVertexCount, 0);
            EXPECT_EQ(p.bezier.current.patchCount, s.patches);
            EXPECT_EQ(p.bezier.current.pointCount, s.points);
            EXPECT_EQ(p.bezier.current.indices, p.bezier.patchIndices + s.indexStart);
            EXPECT_EQ(p.bezier.current.points, PointsOf(p.bezier, s.state));
            // Each patch's first vertex is its first (fitted) control point, and
            // the surface is not fitted again.
            for (int patch = 0; patch < s.patches; ++patch) {
                const Float3 p0 = p.bezier.current.points[p.bezier.current.indices[patch * 16]];
                ASSERT_TRUE(SameBits(p.mesh.Vertices[patch * 81], p0)) << "patch " << patch;
            }
            for (int f = 0; f < p.mesh.FaceCount; ++f) {
                const Face face = p.mesh.Faces[f];
                const int base = f / 128 * 81;
                ASSERT_TRUE(face.i0 >= base && face.i0 < base + 81 && face.i1 >= base && face.i1 < base + 81
                            && face.i2 >= base && face.i2 < base + 81)
                    << "face " << f;
            }
            EXPECT_GT(p.mesh.EdgeCount, 0);
        }
    }
}

TEST(BezierCommand, FitsTheControlNetInPlace)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetState(p, Row::ApproxTolerance, 3);
    SetState(p, Row::BezierSurface, State::BezierTeapot);
    RunCommand(p, int(Row::BezierSurface));
    float lo = 1e9f, hi = -1e9f, longest = 0.f;
    Float3 mn = p.bezier.teapotPoints[0], mx = mn;
    for (const Float3& q : p.bezier.teapotPoints) {
        lo = std::fmin(lo, std::fmin(q.x, std::fmin(q.y, q.z)));
        hi = std::fmax(hi, std::fmax(q.x, std::fmax(q.y, q.z)));
        mn = {std::fmin(mn.x, q.x), std::fmin(mn.y, q.y), std::fmin(mn.z, q.z)};
        mx = {std::fmax(mx.x, q.x), std::fmax(mx.y, q.y), std::fmax(mx.z, q.z)};
    }
    longest = std::fmax(mx.x - mn.x, std::fmax(mx.y - mn.y, mx.z - mn.z));
    EXPECT_NEAR(longest, 2.f, 2e-3f);
    EXPECT_GE(lo, -1.001f);
    EXPECT_LE(hi, 1.001f);
    // The other sets are left as published until they are built.
    EXPECT_EQ(p.bezier.cupPoints[0].x, 0.409091f);
}

TEST(BezierCommand, ASecondTeapotIsTheFirstWithinTheFitsReciprocalError)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetState(p, Row::ApproxTolerance, 4);
    SetState(p, Row::BezierSurface, State::BezierTeapot);
    RunCommand(p, int(Row::BezierSurface));
    const std::vector<Float3> first(p.mesh.Vertices, p.mesh.Vertices + p.mesh.VertexCount);
    const std::vector<Face> firstFaces(p.mesh.Faces, p.mesh.Faces + p.mesh.FaceCount);
    SetState(p, Row::BezierSurface, State::BezierSpoon);
    RunCommand(p, int(Row::BezierSurface));
    SetState(p, Row::BezierSurface, State::BezierTeapot);
    RunCommand(p, int(Row::BezierSurface));
    ASSERT_EQ(p.mesh.VertexCount, int(first.size()));
    ASSERT_EQ(p.mesh.FaceCount, int(firstFaces.size()));
    EXPECT_EQ(std::memcmp(p.mesh.Faces, firstFaces.data(), firstFaces.size() * sizeof(Face)), 0);
    // Refitting a fitted net rescales it by at most two reciprocal errors.
    const float tolerance = 4.f * 1.5f / 4096.f;
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_NEAR(p.mesh.Vertices[i].x, first[i].x, tolerance) << i;
        ASSERT_NEAR(p.mesh.Vertices[i].y, first[i].y, tolerance) << i;
        ASSERT_NEAR(p.mesh.Vertices[i].z, first[i].z, tolerance) << i;
    }
}

TEST(BezierCommand, AFailedReservationLeavesTheObjectAsItWas)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetTestMesh(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    const Float3* vertices = p.mesh.Vertices;
    const Float3 netBefore = p.bezier.teapotPoints[0];
    for (int failing = 0; failing < 9; ++failing) {
        SCOPED_TRACE(failing);
        t->script.errors.clear();
        t->script.failReservationNumber = t->script.reservationsMade + failing;
        SetState(p, Row::BezierSurface, State::BezierTeapot);
        RunCommand(p, int(Row::BezierSurface));
        t->script.failReservationNumber = -1;
        ASSERT_EQ(t->script.errors.size(), 1u);
        EXPECT_EQ(t->script.errors[0], "Memory fail.");
        EXPECT_EQ(p.mesh.VertexCount, 3);
        EXPECT_EQ(p.mesh.FaceCount, 1);
        EXPECT_EQ(p.mesh.Vertices, vertices);
        EXPECT_TRUE(SameBits(p.bezier.teapotPoints[0], netBefore));
        // The overlay still has a whole set to show.
        EXPECT_EQ(p.bezier.current.pointCount, kTeapotPoints);
    }
}

TEST(BezierCommand, TheSeamMergeJoinsPatchesAndDropsCollapsedFaces)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetState(p, Row::ApproxTolerance, 1);       // the default: 0.0009
    SetState(p, Row::BezierSurface, State::BezierTeapot);
    RunCommand(p, int(Row::BezierSurface));
    // The eight patches whose first row is one point (the bottom and the lid's
    // top) lose the eight faces along it; the seams share their vertices.
    EXPECT_EQ(p.mesh.FaceCount, 4096 - 64);
    EXPECT_EQ(p.mesh.VertexCount, 2081);
    EXPECT_EQ(p.mesh.MergedVertexCount, 0);
    for (int32_t f = 0; f < p.mesh.FaceCount; ++f) {
        const Face q = p.mesh.Faces[f];
        ASSERT_TRUE(q.i0 != q.i1 && q.i1 != q.i2 && q.i0 != q.i2) << f;
        ASSERT_TRUE(q.i0 >= 0 && q.i1 >= 0 && q.i2 >= 0 && q.i0 < 2081 && q.i1 < 2081 && q.i2 < 2081) << f;
    }
    // Derived data for the merged surface: every vertex is used and has a normal.
    for (int32_t v = 0; v < p.mesh.VertexCount; ++v) {
        const Float3 n = p.mesh.VertexNormals[v];
        ASSERT_GT(n.x * n.x + n.y * n.y + n.z * n.z, 0.5f) << v;
    }
}

TEST(BezierCommand, OffRecreatesTheCurrentObjectChoice)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    SetState(p, Row::BezierSurface, State::BezierCup);
    RunCommand(p, int(Row::BezierSurface));
    ASSERT_GT(p.mesh.VertexCount, 1000);
    p.mesh.MergedVertexCount = 5;
    SetState(p, Row::CurrentObject, State::ObjectTetrahedron);
    SetState(p, Row::BezierSurface, State::BezierOff);
    RunCommand(p, int(Row::BezierSurface));
    EXPECT_EQ(p.mesh.VertexCount, 4);
    EXPECT_EQ(p.mesh.FaceCount, 4);
    EXPECT_EQ(p.mesh.EdgeCount, 6);
    EXPECT_EQ(p.mesh.MergedVertexCount, 0);
}

// Cameras: where the orbit, look-at and pinhole cameras put known points.
#include "base/vec.h"
#include "scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kW = 200, kH = 100;
constexpr float kZoom = 40.f;

CameraFrame Frame(UpAxis up)
{
    CameraFrame f;
    f.width = kW;
    f.height = kH;
    f.zoom = kZoom;
    f.radius = 1.5f;
    f.up = up;
    return f;
}

Float3 Project(const CameraPose& pose, Float3 p)
{
    Float3 s{};
    EXPECT_TRUE(ProjectPoint(pose, p, s));
    return s;
}

} // namespace

// Orthographic orbits: which way the object's axes go on the picture.
// Screen y grows downwards, depth away from the viewer.
TEST(Camera, OrbitPutsTheObjectsAxesWhereTheViewerExpects)
{
    struct Case {
        UpAxis up;
        float azimuth, elevation;
        Float3 point;
        float dx, dy, depth;    // offset from the picture's centre, camera depth
    };
    const Case cases[] = {
        // glTF's front view: from +Z towards -Z, +X to the right, +Y up.
        {UpAxis::PosY, 0, 0, {1, 0, 0}, kZoom, 0, 0},
        {UpAxis::PosY, 0, 0, {0, 1, 0}, 0, -kZoom, 0},
        {UpAxis::PosY, 0, 0, {0, 0, 1}, 0, 0, -1},
        // A quarter turn of azimuth brings the eye round to the object's right.
        {UpAxis::PosY, 90, 0, {1, 0, 0}, 0, 0, -1},
        {UpAxis::PosY, 90, 0, {0, 0, 1}, -kZoom, 0, 0},
        // Straight above: the front is at the bottom of the picture.
        {UpAxis::PosY, 0, 90, {0, 0, 1}, 0, kZoom, 0},
        {UpAxis::PosY, 0, 90, {0, 1, 0}, 0, 0, -1},
        // Z up (CAD): the front faces -Y, +X is still to the right.
        {UpAxis::PosZ, 0, 0, {0, 0, 1}, 0, -kZoom, 0},
        {UpAxis::PosZ, 0, 0, {0, -1, 0}, 0, 0, -1},
        {UpAxis::PosZ, 0, 0, {1, 0, 0}, kZoom, 0, 0},
        {UpAxis::NegY, 0, 0, {0, -1, 0}, 0, -kZoom, 0},
    };
    for (const Case& c : cases) {
        CameraRequest r;
        r.orbit = true;
        r.azimuthDeg = c.azimuth;
        r.elevationDeg = c.elevation;
        CameraPose pose;
        const char* error = nullptr;
        ASSERT_TRUE(ResolveCamera(r, Frame(c.up), pose, error)) << error;
        const Float3 s = Project(pose, c.point);
        SCOPED_TRACE(testing::Message() << UpAxisName(c.up) << " az " << c.azimuth << " el " << c.elevation);
        EXPECT_NEAR(s.x, kW / 2 + c.dx, 1e-4);
        EXPECT_NEAR(s.y, kH / 2 + c.dy, 1e-4);
        EXPECT_NEAR(s.z, c.depth, 1e-6);
    }
}

// The upright turn of the design's view sends the up axis to the screen's
// up and the front towards the viewer, for every axis.
TEST(Camera, UprightMatrixStandsEveryAxisUp)
{
    for (UpAxis up : {UpAxis::PosX, UpAxis::NegX, UpAxis::PosY, UpAxis::NegY, UpAxis::PosZ, UpAxis::NegZ}) {
        const Mat3 m = UprightMatrix(up);
        Float3 u = UpAxisVector(up), f = FrontFor(up), rt = RightFor(up);
        TransformPoints(&u, &u, 1, m);
        TransformPoints(&f, &f, 1, m);
        TransformPoints(&rt, &rt, 1, m);
        EXPECT_EQ(u.y, -1.f) << UpAxisName(up);
        EXPECT_EQ(f.z, -1.f) << UpAxisName(up);
        EXPECT_EQ(rt.x, 1.f) << UpAxisName(up);
    }
}

// A pinhole camera acts on the object's own coordinates: the fitted vertex
// lands where the OpenCV formula puts the point it came from.
TEST(Camera, PinholeProjectsTheOwnCoordinatesLikeOpenCv)
{
    CameraFrame frame = Frame(UpAxis::PosY);
    frame.placement.centre = {10, -4, 2};
    frame.placement.scale = 0.25f;
    CameraRequest r;
    r.pinhole = true;
    r.intrinsics.fx = 300;
    r.intrinsics.fy = 310;
    r.intrinsics.cx = 97.5;
    r.intrinsics.cy = 51.25;
    // Turned a quarter about y, then moved 20 units forward.
    const double m[4][4] = {{0, 0, -1, 2}, {0, 1, 0, 4}, {1, 0, 0, 20}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.intrinsics.worldToCamera[i][j] = m[i][j];
    CameraPose pose;
    const char* error = nullptr;
    ASSERT_TRUE(ResolveCamera(r, frame, pose, error)) << error;
    const Float3 own[] = {{10, -4, 2}, {12, -3, 0}, {7, -6, 5}};
    for (const Float3& o : own) {
        const Float3 fitted = {(o.x - 10) * 0.25f, (o.y + 4) * 0.25f, (o.z - 2) * 0.25f};
        const double X = m[0][0] * o.x + m[0][1] * o.y + m[0][2] * o.z + m[0][3];
        const double Y = m[1][0] * o.x + m[1][1] * o.y + m[1][2] * o.z + m[1][3];
        const double Z = m[2][0] * o.x + m[2][1] * o.y + m[2][2] * o.z + m[2][3];
        const Float3 s = Project(pose, fitted);
        EXPECT_NEAR(s.x, 300 * X / Z + 97.5, 1e-3);
        EXPECT_NEAR(s.y, 310 * Y / Z + 51.25, 1e-3);
        EXPECT_NEAR(s.z, Z, 1e-4);
    }
    // Normals turn with the rotation: the own +x normal faces along camera z.
    const Float3 n = TurnNormal(pose, {1, 0, 0});
    EXPECT_GT(n.z, 0.f);
    EXPECT_NEAR(n.x, 0.f, 1e-6);
}

TEST(Camera, LookAtCentresItsTargetAndRefusesWhatCannotBeMet)
{
    CameraFrame frame = Frame(UpAxis::PosY);
    frame.placement.centre = {1, 1, 1};
    frame.placement.scale = 0.5f;
    CameraRequest r;
    r.lookAt = true;
    r.eye = {1, 1, 9};
    r.target = {1, 1, 1};
    CameraPose pose;
    const char* error = nullptr;
    ASSERT_TRUE(ResolveCamera(r, frame, pose, error)) << error;
    const Float3 c = Project(pose, {0, 0, 0});
    EXPECT_NEAR(c.x, kW / 2, 1e-4);
    EXPECT_NEAR(c.y, kH / 2, 1e-4);
    EXPECT_NEAR(c.z, 4.f, 1e-5);         // 8 own units, 4 fitted
    // Up is up: a point above the target is above the centre.
    EXPECT_LT(Project(pose, {0, 0.5f, 0}).y, kH / 2);
    // Behind the eye nothing is projected.
    Float3 s;
    EXPECT_FALSE(ProjectPoint(pose, {0, 0, 5}, s));

    const auto refused = [&frame](CameraRequest q) {
        CameraPose p;
        const char* e = nullptr;
        const bool ok = ResolveCamera(q, frame, p, e);
        EXPECT_NE(std::string(e), "");
        return !ok;
    };
    CameraRequest same = r;
    same.eye = same.target;
    EXPECT_TRUE(refused(same));
    CameraRequest wide = r;
    wide.haveFov = true;
    wide.fovDeg = 180;
    EXPECT_TRUE(refused(wide));
    CameraRequest singular;
    singular.pinhole = true;
    singular.intrinsics.fx = singular.intrinsics.fy = 100;
    singular.intrinsics.worldToCamera[1][1] = 0;
    EXPECT_TRUE(refused(singular));
    CameraRequest nan = singular;
    nan.intrinsics.worldToCamera[1][1] = std::nan("");
    EXPECT_TRUE(refused(nan));
}

// With a field of view the orbit stands back far enough to keep the
// object whole, and the centre stays at the picture's centre.
TEST(Camera, PerspectiveOrbitKeepsTheObjectInThePicture)
{
    for (float fov : {10.f, 40.f, 90.f, 150.f}) {
        CameraRequest r;
        r.orbit = true;
        r.azimuthDeg = 30;
        r.elevationDeg = 20;
        r.haveFov = true;
        r.fovDeg = fov;
        CameraFrame frame = Frame(UpAxis::PosY);
        frame.zoom = 0.5f * kH / 1.5f;     // the fitted sphere of radius 1.5 fills the height
        CameraPose pose;
        const char* error = nullptr;
        ASSERT_TRUE(ResolveCamera(r, frame, pose, error)) << error;
        const Float3 c = Project(pose, {0, 0, 0});
        EXPECT_NEAR(c.x, kW / 2, 1e-3);
        EXPECT_NEAR(c.y, kH / 2, 1e-3);
        for (Float3 p : {Float3{0, 1.5f, 0}, Float3{0, -1.5f, 0}, Float3{1.06f, 1.06f, 0}, Float3{0, 0, 1.5f}}) {
            const Float3 s = Project(pose, p);
            EXPECT_GE(s.y, -0.5f) << fov;
            EXPECT_LE(s.y, kH + 0.5f) << fov;
        }
    }
}

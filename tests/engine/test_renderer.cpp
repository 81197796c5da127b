// The engine API: its pictures against the program's own frame, its depth
// and face ids against hand computation, and refusals of bad input.
#include "engine/engine.h"

#include "render/file_colours.h"
#include "render/model_traits.h"
#include "scene/view.h"
#include "shell/commands.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string Sample(const char* name) { return std::string(QUARVEL_SOURCE_DIR) + "/assets/" + name; }

quarvel::Object Load(const char* name)
{
    quarvel::Object object;
    std::string error;
    EXPECT_TRUE(quarvel::Object::Load(Sample(name), object, error)) << error;
    return object;
}

// The unit cube [-1, 1]^3, faces outwards in pairs: -z, +z, -y, +y, +x, -x.
quarvel::Object Cube()
{
    const double corners[] = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
    const int64_t faces[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                             2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};
    quarvel::Object object;
    std::string error;
    EXPECT_TRUE(quarvel::Object::FromArrays(corners, faces, object, error)) << error;
    return object;
}

struct Pose {
    int model;
    int width, height;
    uint32_t turn[3];
    int frames;
    bool fit;
};

// The program's own picture of the same request: a Program on the screen
// the tool lays out for the size, the start-up object, its turns, the crop.
std::vector<uint32_t> ProgramPicture(const char* file, const Pose& pose)
{
    const int screenWidth = ((pose.width + 3) & ~3) + kPanelWidth;
    const int screenHeight = ((pose.height + 1) & ~1) + kViewRowsBelowScreen;
    auto t = MakeTestProgram(screenWidth, screenHeight, 0, 3);
    Program& p = **t;
    EXPECT_EQ(LoadStartupObject(p, Sample(file).c_str()), StartupLoad::Loaded);
    if (pose.model == kFileColoursModel)
        p.view.fileColours = true;
    else
        RowOf(p.panel.buttons, Row::DrawModel).state = uint8_t(pose.model);
    p.view.TurnY = pose.turn[0];
    p.view.TurnX = pose.turn[1];
    p.view.TurnZ = pose.turn[2];
    if (pose.fit)
        p.view.ZoomScale = FitZoom(p.mesh, pose.width, pose.height);
    for (int i = 0; i < pose.frames; ++i)
        RunTurn(p);
    const int W = p.screen.W, H = p.screen.H;
    const int x0 = (W - pose.width) / 2, y0 = (H - pose.height) / 2;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < pose.height; ++y)
        for (int x = 0; x < pose.width; ++x)
            pixels.push_back(p.screen.FrameBuffer[size_t(y + y0) * size_t(W) + size_t(x + x0)] & 0xFFFFFFu);
    return pixels;
}

std::vector<uint32_t> Colours(const quarvel::Picture& picture)
{
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
        pixels.push_back(uint32_t(picture.rgba[i]) << 16 | uint32_t(picture.rgba[i + 1]) << 8 | picture.rgba[i + 2]);
    return pixels;
}

quarvel::Request RequestFor(const Pose& pose)
{
    quarvel::Request q;
    q.model = pose.model;
    q.width = pose.width;
    q.height = pose.height;
    std::copy(pose.turn, pose.turn + 3, q.turn);
    q.frames = pose.frames;
    q.fit = pose.fit;
    return q;
}

TEST(Engine, PicturesEqualTheProgramsFrameForEveryModel)
{
    const quarvel::Object teapot = Load("teapot.3ds");
    // One renderer for the whole table: what one picture leaves must not show in the next.
    quarvel::Renderer renderer(4);
    for (int model = 0; model < kCycledModelCount; ++model) {
        const Pose poses[] = {
            {model, 96, 64, {27, 90, 18}, 1, true},
            {model, 61, 45, {5, 0, 200}, 3, false},
        };
        for (const Pose& pose : poses) {
            quarvel::Picture picture;
            std::string error;
            ASSERT_TRUE(renderer.Render(teapot, RequestFor(pose), picture, error)) << error;
            EXPECT_EQ(Colours(picture), ProgramPicture("teapot.3ds", pose))
                << "model " << model << " size " << pose.width << "x" << pose.height;
        }
    }
}

// A renderer makes only the tables its picture's model reads, and the rest
// when a later picture asks: each model drawn first by a renderer of its own,
// and models drawn in an order that makes the bump map after the texture and
// the light map last, equal the program's frame with every table made at start-up.
TEST(Engine, TablesMadeForTheModelGiveTheStartupPictures)
{
    const quarvel::Object teapot = Load("teapot.3ds");
    for (int model = 0; model < kDrawModelCount; ++model) {
        const Pose poses[] = {
            {model, 256, 256, {27, 90, 18}, 1, true},
            {model, 61, 45, {5, 0, 200}, 3, false},
        };
        for (const Pose& pose : poses) {
            quarvel::Renderer fresh(model % 3 == 0 ? 1 : 0);
            quarvel::Picture picture;
            std::string error;
            ASSERT_TRUE(fresh.Render(teapot, RequestFor(pose), picture, error)) << error;
            EXPECT_EQ(Colours(picture), ProgramPicture("teapot.3ds", pose))
                << "model " << model << " size " << pose.width << "x" << pose.height;
        }
    }
    quarvel::Renderer renderer(2);
    for (int model : {5, 4, 12, 3, 8, 2, 0}) {
        const Pose pose{model, 96, 64, {27, 90, 18}, 2, true};
        quarvel::Picture picture;
        std::string error;
        ASSERT_TRUE(renderer.Render(teapot, RequestFor(pose), picture, error)) << error;
        EXPECT_EQ(Colours(picture), ProgramPicture("teapot.3ds", pose)) << "model " << model << " in turn";
    }
    // Tables made once and copied (a batch's renderers): prepared for the
    // light map's model, or copied from the renderer above that made them
    // all, or from one that made none, the pictures are the start-up ones.
    quarvel::Renderer prepared(1), none(1);
    prepared.PrepareTables(RequestFor({2, 96, 64, {27, 90, 18}, 1, true}));
    EXPECT_TRUE(prepared.HasTables());
    EXPECT_FALSE(none.HasTables());
    for (const quarvel::Renderer* from : {&prepared, &renderer, &none})
        for (int model : {2, 4, 12, 5, 0}) {
            const Pose pose{model, 96, 64, {27, 90, 18}, 1, true};
            quarvel::Renderer copy(model % 2 ? 1 : 3);
            copy.CopyTablesFrom(*from);
            quarvel::Picture picture;
            std::string error;
            ASSERT_TRUE(copy.Render(teapot, RequestFor(pose), picture, error)) << error;
            EXPECT_EQ(Colours(picture), ProgramPicture("teapot.3ds", pose)) << "model " << model << " with copied tables";
        }
}

TEST(Engine, PicturesDoNotDependOnThreadsOrOrder)
{
    const quarvel::Object knot = Load("knot.3ds");
    const quarvel::Object cube = Cube();
    quarvel::Renderer one(1), many(7);
    for (int model : {0, 4, 15, 19, 20}) {
        quarvel::Request q;
        q.model = model;
        q.width = 130;
        q.height = 90;
        q.turn[0] = 40;
        q.fit = true;
        q.transparent = true;
        quarvel::Picture a, b, c;
        std::string error;
        ASSERT_TRUE(one.Render(knot, q, a, error)) << error;
        ASSERT_TRUE(many.Render(cube, q, c, error)) << error;     // another object and size in between
        ASSERT_TRUE(many.Render(knot, q, b, error)) << error;
        EXPECT_EQ(a.rgba, b.rgba) << "model " << model;
    }
}

// A plane z = slope * x over [-1, 1]^2 as two triangles split along y = x,
// seen by a pinhole camera 5 units before it (the diagonal is both faces': the lower index wins).
TEST(Engine, DepthAndIdsOfPlanesFollowTheHandComputation)
{
    for (double slope : {0.0, 0.5}) {
        const double corners[] = {-1, -1, -slope, 1, -1, slope, 1, 1, slope, -1, 1, -slope};
        const int64_t faces[] = {0, 1, 2, 0, 2, 3};
        quarvel::Object plane;
        std::string error;
        ASSERT_TRUE(quarvel::Object::FromArrays(corners, faces, plane, error)) << error;
        const double motion[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1};
        quarvel::Request q;
        q.width = q.height = 64;
        q.camera = quarvel::Camera::FromIntrinsics(50, 50, 31.5, 31.5, motion);
        q.depth = q.ids = true;
        quarvel::Renderer renderer(3);
        quarvel::Picture picture;
        ASSERT_TRUE(renderer.Render(plane, q, picture, error)) << error;
        for (int v = 0; v < 64; ++v)
            for (int u = 0; u < 64; ++u) {
                // The ray (a, b, 1) meets z - 5 = slope x at Z = 5 / (1 - slope a).
                const double a = (u - 31.5) / 50, b = (v - 31.5) / 50;
                const double Z = 5 / (1 - slope * a), X = a * Z, Y = b * Z;
                const size_t i = size_t(v) * 64 + size_t(u);
                if (std::fabs(X) > 1 || std::fabs(Y) > 1) {
                    EXPECT_EQ(picture.ids[i], -1) << u << "," << v;
                    EXPECT_TRUE(std::isinf(picture.depth[i])) << u << "," << v;
                    continue;
                }
                EXPECT_NEAR(picture.depth[i], Z, 1e-5) << u << "," << v;
                EXPECT_EQ(picture.ids[i], X >= Y ? 0 : 1) << u << "," << v;
            }
    }
}

// The program's view of the cube at turn 0 looks along +z onto the -z faces
// (0 and 1), its camera twice the bounding radius before the centre.
TEST(Engine, DepthOfTheCubeInTheProgramsViewIsItsNearFace)
{
    const quarvel::Object cube = Cube();
    quarvel::Renderer renderer(2);
    quarvel::Request q;
    q.width = q.height = 32;
    q.fit = true;
    q.depth = q.ids = true;
    quarvel::Picture picture;
    std::string error;
    ASSERT_TRUE(renderer.Render(cube, q, picture, error)) << error;
    EXPECT_FALSE(picture.perspective);
    const double expected = 2 * std::sqrt(3.0) - 1;
    int covered = 0;
    for (size_t i = 0; i < picture.ids.size(); ++i) {
        if (picture.ids[i] < 0)
            continue;
        ++covered;
        EXPECT_TRUE(picture.ids[i] == 0 || picture.ids[i] == 1) << i;
        EXPECT_NEAR(picture.depth[i], expected, 1e-4) << i;
    }
    // The fitted sphere of radius sqrt 3 spans 0.96 of 32 pixels: the face 0.96 x 32 / sqrt 3 wide.
    const double side = 0.96 * 32 / std::sqrt(3.0);
    EXPECT_NEAR(covered, side * side, 4 * side);
}

double PointTriangleDistance(const double p[3], const double a[3], const double b[3], const double c[3])
{
    // Closest point by the regions of the triangle (Ericson's form).
    double ab[3], ac[3], ap[3];
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ac[k] = c[k] - a[k];
        ap[k] = p[k] - a[k];
    }
    auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    double q[3];
    auto at = [&](double v, double w) {
        for (int k = 0; k < 3; ++k)
            q[k] = a[k] + v * ab[k] + w * ac[k];
    };
    if (d1 <= 0 && d2 <= 0) {
        at(0, 0);
    } else {
        double bp[3], cp[3];
        for (int k = 0; k < 3; ++k) {
            bp[k] = p[k] - b[k];
            cp[k] = p[k] - c[k];
        }
        const double d3 = dot(ab, bp), d4 = dot(ac, bp), d5 = dot(ab, cp), d6 = dot(ac, cp);
        const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0 && d4 <= d3)
            at(1, 0);
        else if (d6 >= 0 && d5 <= d6)
            at(0, 1);
        else if (vc <= 0 && d1 >= 0 && d3 <= 0)
            at(d1 / (d1 - d3), 0);
        else if (vb <= 0 && d2 >= 0 && d6 <= 0)
            at(0, d2 / (d2 - d6));
        else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
            const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
            at(1 - w, w);
        } else {
            const double denom = 1 / (va + vb + vc);
            at(vb * denom, vc * denom);
        }
    }
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// A lumpy closed object in its own coordinates (off the origin, not unit
// sized), seen by every kind of camera: each depth pixel back-projects onto
// the face its id names.
TEST(Engine, DepthPixelsBackProjectOntoTheirFaces)
{
    std::vector<double> positions;
    std::vector<int64_t> faces;
    const int rings = 24, segments = 32;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double th = M_PI * i / rings, ph = 2 * M_PI * j / segments;
            const double r = 3 + 0.6 * std::sin(3 * ph) * std::sin(2 * th);
            positions.insert(positions.end(), {10 + r * std::sin(th) * std::cos(ph), -4 + r * std::cos(th),
                                               7 + 1.5 * r * std::sin(th) * std::sin(ph)});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int64_t a = i * segments + j, b = i * segments + (j + 1) % segments;
            faces.insert(faces.end(), {a, a + segments, b, b, a + segments, b + segments});
        }
    quarvel::Object object;
    std::string error;
    ASSERT_TRUE(quarvel::Object::FromArrays(positions, faces, object, error)) << error;
    const double size = 2 * 3.6 * 1.5;

    const double eye[3] = {25, 6, -12}, target[3] = {10, -4, 7};
    const double opencv[16] = {0.8, 0, -0.6, -3.8, 0, 1, 0, 4, 0.6, 0, 0.8, 10, 0, 0, 0, 1};
    const quarvel::Camera cameras[] = {
        quarvel::Camera{},
        quarvel::Camera::LookAtFrom(eye, target, 35),
        quarvel::Camera::OrbitAround(-70, 35),
        quarvel::Camera::OrbitAround(120, -20, 50),
        quarvel::Camera::FromIntrinsics(300, 280, 150.2, 110.7, opencv),
    };
    quarvel::Renderer renderer(4);
    for (const quarvel::Camera& camera : cameras) {
        quarvel::Request q;
        q.width = 300;
        q.height = 220;
        q.camera = camera;
        q.turn[0] = 30;
        q.turn[1] = 20;
        q.fit = true;
        q.depth = q.ids = true;
        quarvel::Picture pic;
        ASSERT_TRUE(renderer.Render(object, q, pic, error)) << error;
        const double* m = pic.worldToCamera;
        int hits = 0;
        double worst = 0;
        for (int v = 0; v < pic.height; ++v)
            for (int u = 0; u < pic.width; ++u) {
                const size_t i = size_t(v) * size_t(pic.width) + size_t(u);
                if (pic.ids[i] < 0)
                    continue;
                ++hits;
                const double Z = pic.depth[i];
                const double X = (u - pic.cx) / pic.fx * (pic.perspective ? Z : 1);
                const double Y = (v - pic.cy) / pic.fy * (pic.perspective ? Z : 1);
                // The object point: M w + t = camera, by Cramer's rule.
                const double c[3] = {X - m[3], Y - m[7], Z - m[11]};
                auto det = [](const double a[3], const double b[3], const double e[3]) {
                    return a[0] * (b[1] * e[2] - b[2] * e[1]) - b[0] * (a[1] * e[2] - a[2] * e[1])
                           + e[0] * (a[1] * b[2] - a[2] * b[1]);
                };
                const double c0[3] = {m[0], m[4], m[8]}, c1[3] = {m[1], m[5], m[9]}, c2[3] = {m[2], m[6], m[10]};
                const double all = det(c0, c1, c2);
                const double w[3] = {det(c, c1, c2) / all, det(c0, c, c2) / all, det(c0, c1, c) / all};
                const int64_t* f = &faces[3 * size_t(pic.ids[i])];
                worst = std::max(worst, PointTriangleDistance(w, &positions[3 * size_t(f[0])],
                                                              &positions[3 * size_t(f[1])],
                                                              &positions[3 * size_t(f[2])]));
            }
        EXPECT_GT(hits, 2000) << int(camera.kind);
        EXPECT_LT(worst, 1e-3 * size) << int(camera.kind);
    }
}

TEST(Engine, RefusesBadArraysRequestsAndFilesWithTheReason)
{
    struct ArrayCase {
        std::vector<double> positions;
        std::vector<int64_t> faces;
        const char* says;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const ArrayCase arrays[] = {
        {{}, {0, 0, 0}, "no vertices"},
        {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, "no faces"},
        {{0, 0, 0, 1, 0}, {0, 1, 0}, "threes"},
        {{0, 0, 0, 1, 0, 0, 0, nan, 0}, {0, 1, 2}, "NaN"},
        {{0, 0, 0, 1, -inf, 0, 0, 1, 0}, {0, 1, 2}, "infinite"},
        {{0, 0, 0, 1e300, 0, 0, 0, 1, 0}, {0, 1, 2}, "float range"},
        {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3}, "names vertex 3 of 3"},
        {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, -1, 2}, "names vertex -1"},
    };
    for (const ArrayCase& c : arrays) {
        quarvel::Object object;
        std::string error;
        EXPECT_FALSE(quarvel::Object::FromArrays(c.positions, c.faces, object, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(object.Empty());
    }

    const quarvel::Object cube = Cube();
    quarvel::Renderer renderer(2);
    struct RequestCase {
        quarvel::Request request;
        const char* says;
    };
    std::vector<RequestCase> requests;
    auto add = [&](auto change, const char* says) {
        quarvel::Request q;
        change(q);
        requests.push_back({q, says});
    };
    add([](quarvel::Request& q) { q.width = 3; }, "4x2");
    add([](quarvel::Request& q) { q.height = 9000; }, "8192");
    add([](quarvel::Request& q) { q.model = 22; }, "drawing model");
    add([](quarvel::Request& q) { q.model = -1; }, "drawing model");
    add([](quarvel::Request& q) { q.frames = -1; }, "frames");
    add([](quarvel::Request& q) { q.background = 0x1000000; }, "colour");
    add([](quarvel::Request& q) { q.camera = quarvel::Camera::OrbitAround(0, 0, 180); }, "field of view");
    add([](quarvel::Request& q) { q.camera.up = "sideways"; }, "up axis");
    add([](quarvel::Request& q) {
        const double p[3] = {1, 2, 3};
        q.camera = quarvel::Camera::LookAtFrom(p, p);
    }, "same");
    add([](quarvel::Request& q) {
        const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 5, 0, 0, 0, 1};
        q.camera = quarvel::Camera::FromIntrinsics(10, 10, 5, 5, m);
    }, "singular");
    add([](quarvel::Request& q) {
        const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5, 0, 0, 0, 1};
        q.camera = quarvel::Camera::FromIntrinsics(10, 10, 5, 5, m);
    }, "behind the camera");
    add([](quarvel::Request& q) {
        const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1};
        q.camera = quarvel::Camera::FromIntrinsics(0, 10, 5, 5, m);
    }, "fx and fy");
    for (const RequestCase& c : requests) {
        quarvel::Picture picture;
        std::string error;
        EXPECT_FALSE(renderer.Render(cube, c.request, picture, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    quarvel::Picture picture;
    std::string error;
    EXPECT_FALSE(renderer.Render(quarvel::Object{}, quarvel::Request{}, picture, error));
    // The renderer still draws after the refusals.
    EXPECT_TRUE(renderer.Render(cube, quarvel::Request{}, picture, error)) << error;

    for (const char* bad : {"/nonexistent/file.3ds", QUARVEL_SOURCE_DIR "/README.md"}) {
        quarvel::Object object;
        EXPECT_FALSE(quarvel::Object::Load(bad, object, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
        EXPECT_NE(error.find("read error"), std::string::npos) << error;
    }
}

} // namespace

// quarvel-render's cameras, up axis, turntables about the up axis and
// smoothed pictures.
#include "test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef QUARVEL_RENDER_TOOL

namespace {

std::string TempPath(const std::string& name)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + "quarvel_camera_" + test->name() + "_" + std::to_string(getpid()) + "_" + name;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;      // 0xAARRGGBB
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Image ReadPng(const std::string& path)
{
    Image image;
    const std::string bytes = ReadWhole(path);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) << path;
    png.format = PNG_FORMAT_BGRA;
    image.width = int(png.width);
    image.height = int(png.height);
    image.pixels.assign(size_t(png.width) * png.height, 0);
    EXPECT_TRUE(png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) << path;
    return image;
}

Image Draw(const std::string& args)
{
    const std::string png = TempPath("picture.png");
    const ToolRun r = RunTool(args + " --out " + Quote(png));
    EXPECT_EQ(r.exitCode, 0) << args << ": " << r.err;
    Image image = ReadPng(png);
    std::remove(png.c_str());
    return image;
}

// The box of the pixels with alpha (the object's), inclusive.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box DrawnBox(const Image& image)
{
    Box b;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.At(x, y) >> 24) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

std::string WriteFile(const std::string& name, const std::string& text)
{
    const std::string path = TempPath(name);
    std::ofstream(path) << text;
    return path;
}

const std::string kTeapot = std::string(QUARVEL_SOURCE_DIR) + "/assets/teapot.3ds";

} // namespace

// N x N samples averaged: the smoothed picture is exactly the box average
// of the picture N times the size, alpha included, for the design's models
// and model 21.
TEST(CameraOptions, AntialiasIsTheBoxAverageOfTheLargerPicture)
{
    for (const char* model : {"2", "15", "colours"}) {
        const std::string common = "--object " + Quote(kTeapot) + " --fit --transparent --turn 27,90,18 --model "
                                   + model;
        const Image large = Draw(common + " --size 64x48");
        const Image small = Draw(common + " --size 32x24 --antialias 2");
        ASSERT_EQ(small.width, 32);
        ASSERT_EQ(small.height, 24);
        int partial = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                uint32_t alpha = 0, weighted[3] = {0, 0, 0};
                for (int s = 0; s < 4; ++s) {
                    const uint32_t c = large.At(2 * x + s % 2, 2 * y + s / 2);
                    alpha += c >> 24;
                    for (int k = 0; k < 3; ++k)
                        weighted[k] += (c >> (8 * k) & 0xFF) * (c >> 24);
                }
                const uint32_t got = small.At(x, y);
                ASSERT_EQ(got >> 24, (alpha + 2) / 4) << model << " at " << x << "," << y;
                for (int k = 0; k < 3 && alpha; ++k)
                    ASSERT_EQ(got >> (8 * k) & 0xFF, (weighted[k] + alpha / 2) / alpha) << model;
                partial += (got >> 24) != 0 && (got >> 24) != 255;
            }
        EXPECT_GT(partial, 10) << model << ": the edges are smoothed";
    }
}

// A pinhole camera acts on the file's own coordinates: a triangle at
// z = 0 seen from 10 units away with f = 100 about (32, 32) spans the pixels
// the OpenCV formula gives, however the file placed it (here 5 to the right,
// the camera moved with it).
TEST(CameraOptions, PinholeCameraDrawsWhereOpenCvProjects)
{
    const std::string obj = WriteFile("triangle.obj", "v 6 0 0\nv 5 1 0\nv 4 -1 0\nf 1 2 3\n");
    for (const char* model : {"colours", "2", "15"}) {
        const Image image = Draw("--object " + Quote(obj) + " --size 64 --transparent --model " + model
                                 + " --intrinsics 100,100,32,32"
                                   " --world-to-camera 1,0,0,-5,0,1,0,0,0,0,1,10,0,0,0,1");
        // Corners at (42, 32), (32, 42), (22, 22).
        const Box b = DrawnBox(image);
        SCOPED_TRACE(model);
        EXPECT_NEAR(b.x0, 22, 1);
        EXPECT_NEAR(b.x1, 42, 1);
        EXPECT_NEAR(b.y0, 22, 1);
        EXPECT_NEAR(b.y1, 42, 1);
        EXPECT_EQ(image.At(44, 32) >> 24, 0u);
        EXPECT_NE(image.At(30, 30) >> 24, 0u);
    }
}

// The up axis: a thin spike along +Y stands up in an OBJ's front view, hangs
// down with --up -Y; an STL (Z up) stands on +Z; the look-at camera's up is
// the object's.
TEST(CameraOptions, ObjectsStandOnTheirUpAxis)
{
    const std::string spikeY = WriteFile("spike.obj", "v -0.1 0 0\nv 0.1 0 0\nv 0 3 0\nv 0 0 0.1\nf 1 2 3\nf 2 4 3\n");
    const std::string spikeZ = WriteFile("spike.stl", "solid s\nfacet normal 0 -1 0\nouter loop\nvertex -0.1 0 0\n"
                                                      "vertex 0.1 0 0\nvertex 0 0 3\nendloop\nendfacet\nendsolid s\n");
    struct Case {
        std::string args;
        bool tipUp;
    };
    const Case cases[] = {
        {"--object " + Quote(spikeY), true},
        {"--object " + Quote(spikeY) + " --azimuth 0 --elevation 0", true},
        {"--object " + Quote(spikeY) + " --up -Y", false},
        {"--object " + Quote(spikeY) + " --camera-position 0,1.5,9 --look-at 0,1.5,0", true},
        {"--object " + Quote(spikeZ), true},
        {"--object " + Quote(spikeZ) + " --azimuth 40 --elevation 10 --fov 30", true},
    };
    for (const Case& c : cases) {
        // The spike is widest at its base: its widest drawn row is at the bottom when it stands.
        const Image image = Draw(c.args + " --size 48x96 --fit --transparent --model colours");
        int widest = 0, widestRow = -1;
        for (int y = 0; y < image.height; ++y) {
            int width = 0;
            for (int x = 0; x < image.width; ++x)
                width += (image.At(x, y) >> 24) != 0;
            if (width > widest) {
                widest = width;
                widestRow = y;
            }
        }
        ASSERT_GT(widest, 0) << c.args;
        EXPECT_EQ(widestRow > image.height / 2, c.tipUp) << c.args;
    }
}

// Without --turn a turntable turns about the object's up axis, seen from
// 20 degrees above (or --elevation): frame k is the picture at azimuth
// 360 k / N.
TEST(CameraOptions, TurntablesTurnAboutTheUpAxis)
{
    const std::string frames = TempPath("spin_{frame}.png");
    const std::string common = "--object " + Quote(kTeapot) + " --size 40x30 --fit --model colours";
    ASSERT_EQ(RunTool(common + " --turntable 4 --out " + Quote(frames)).exitCode, 0);
    ASSERT_EQ(RunTool(common + " --elevation 35 --turntable 3 --out " + Quote(TempPath("high_{frame}.png"))).exitCode,
              0);
    for (int k = 0; k < 4; ++k) {
        const std::string frame = TempPath("spin_" + std::to_string(k) + ".png");
        const Image expected = Draw(common + " --azimuth " + std::to_string(90 * k) + " --elevation 20");
        EXPECT_TRUE(ReadPng(frame).pixels == expected.pixels) << k;
        std::remove(frame.c_str());
    }
    for (int k = 0; k < 3; ++k) {
        const std::string frame = TempPath("high_" + std::to_string(k) + ".png");
        const Image expected = Draw(common + " --azimuth " + std::to_string(120 * k) + " --elevation 35");
        EXPECT_TRUE(ReadPng(frame).pixels == expected.pixels) << k;
        std::remove(frame.c_str());
    }
}

// A point cloud (a PLY of vertices only) is drawn by model 21 as dots of
// the asked size, by the vertex model as pixels.
TEST(CameraOptions, PointCloudsDrawTheirPoints)
{
    std::string ply = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                      "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n"
                      "-1 -1 0 255 0 0\n1 -1 0 0 255 0\n0 1 0 0 0 255\n";
    const std::string path = WriteFile("cloud.ply", ply);
    const auto count = [](const Image& image) {
        int n = 0;
        for (uint32_t c : image.pixels)
            n += (c >> 24) != 0;
        return n;
    };
    const std::string common = "--object " + Quote(path) + " --size 64 --fit --transparent";
    const Image dots = Draw(common + " --model colours --point-size 5");
    const Image bigger = Draw(common + " --model colours --point-size 9");
    const Image pixels = Draw(common + " --model 14");
    EXPECT_EQ(count(pixels), 3);
    EXPECT_GE(count(dots), 3 * 15);
    EXPECT_GT(count(bigger), 2 * count(dots));
    // The point's own colour.
    bool red = false;
    for (uint32_t c : dots.pixels)
        red |= (c & 0xFFFFFF) == 0xFF0000;
    EXPECT_TRUE(red);
}

#endif

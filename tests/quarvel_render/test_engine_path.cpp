// quarvel-render draws every job but button presses and "Save as" on the
// engine; QUARVEL_RENDER_SHELL=1 sends the same job through the program's
// shell. The two must write the same bytes for every picture option.
#include "image_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef QUARVEL_RENDER_TOOL

namespace {

std::string TempPath(const std::string& name)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + "quarvel_engine_path_" + test->name() + "_" + std::to_string(getpid()) + "_" + name;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string WriteFile(const std::string& name, const std::string& text)
{
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A tetrahedron with a 2 x 2 checker texture and corner colours: +Y up by
// glTF's rule, so the up axis, the orbit and model 21 all show.
std::string TetrahedronGltf()
{
    const float corner[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    std::vector<float> positions, uvs, colours;
    for (const auto& f : faces)
        for (int c = 0; c < 3; ++c) {
            positions.insert(positions.end(), corner[f[c]], corner[f[c]] + 3);
            uvs.insert(uvs.end(), {c == 1 ? 1.f : 0.f, c == 2 ? 1.f : 0.f});
            colours.insert(colours.end(), {c == 0 ? 1.f : 0.4f, c == 1 ? 1.f : 0.3f, c == 2 ? 1.f : 0.2f, 1.f});
        }
    std::vector<uint8_t> buffer;
    Append(buffer, positions);      // 144 bytes
    Append(buffer, uvs);            // 96
    Append(buffer, colours);        // 192
    const std::vector<Rgba8> checker = {{255, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 255, 255}};
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1,"COLOR_0":2},"material":0}]}],
"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],
"textures":[{"source":0}],
"images":[{"uri":"data:image/png;base64,)" + Base64(EncodePng(2, 2, checker)) + R"("}],
"buffers":[{"byteLength":432,"uri":"data:application/octet-stream;base64,)" + Base64(buffer) + R"("}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":144},{"buffer":0,"byteOffset":144,"byteLength":96},
{"buffer":0,"byteOffset":240,"byteLength":192}],
"accessors":[{"bufferView":0,"componentType":5126,"count":12,"type":"VEC3","min":[0,0,0],"max":[1,1,1]},
{"bufferView":1,"componentType":5126,"count":12,"type":"VEC2"},
{"bufferView":2,"componentType":5126,"count":12,"type":"VEC4"}]})";
}

const std::string kTeapot = std::string(QUARVEL_SOURCE_DIR) + "/assets/teapot.3ds";

std::vector<std::string> Objects()
{
    const std::string cloud = WriteFile("cloud.ply", "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                                                     "property float y\nproperty float z\nproperty uchar red\n"
                                                     "property uchar green\nproperty uchar blue\nend_header\n"
                                                     "-1 -1 0 255 0 0\n1 -1 0 0 255 0\n0 1 0 0 0 255\n"
                                                     "0 0 1 255 255 0\n");
    return {kTeapot, WriteFile("tetrahedron.gltf", TetrahedronGltf()), cloud};
}

// The job on both paths: the same exit code, standard output (but the load
// time) and bytes of every file named by `outs`.
void ExpectSamePictures(const std::string& args, const std::vector<std::string>& outs)
{
    for (const std::string& out : outs)
        std::remove(out.c_str());
    std::vector<std::string> engine;
    const ToolRun e = RunTool(args);
    for (const std::string& out : outs) {
        engine.push_back(ReadWhole(out));
        std::remove(out.c_str());
    }
    const ToolRun s = RunTool(args, "QUARVEL_RENDER_SHELL=1");
    const std::regex loadTime("\"load_ms\":[-+.0-9eE]+");
    EXPECT_EQ(e.exitCode, s.exitCode) << args << "\nengine: " << e.err << "\nshell: " << s.err;
    EXPECT_EQ(std::regex_replace(e.out, loadTime, ""), std::regex_replace(s.out, loadTime, "")) << args;
    for (size_t i = 0; i < outs.size(); ++i) {
        const std::string shell = ReadWhole(outs[i]);
        EXPECT_FALSE(shell.empty()) << args << ": no " << outs[i];
        EXPECT_TRUE(engine[i] == shell) << args << ": " << outs[i] << " differs";
        std::remove(outs[i].c_str());
    }
}

} // namespace

// Every picture option on a 3DS object, a textured and coloured glTF and a
// point cloud: the up axis, antialiasing (alpha too), cameras (an eye inside
// the object included), point sizes, the classic turn.
TEST(EnginePath, PictureOptionsDrawAsTheShellDoes)
{
    const char* options[] = {
        "--size 64x48 --fit --up +Z",
        "--size 40x30 --fit --antialias 3 --model 15 --background 203040",
        "--size 41x29 --antialias 2 --model 21 --transparent --turn 10,20,30 --up -X",
        "--size 40x30 --fit --azimuth 70 --elevation -20 --model 0 --frames 3",
        "--size 40x30 --fit --fov 50 --model 21 --antialias 2 --transparent",
        "--size 40x30 --fit --classic-turn 10,20,30 --model 7 --azimuth 40 --up +Z",
        "--size 40x30 --intrinsics 60,60,20,15 --world-to-camera 1,0,0,0,0,1,0,0,0,0,1,3,0,0,0,1 --antialias 2 "
        "--model 21",
        "--size 40x30 --fit --camera-position 0.1,0.2,0.1 --look-at 1,0,0 --model 2",
        "--size 40x30 --fit --point-size 5 --model 21 --antialias 2 --transparent",
        "--size 40x30 --fit --model 14 --point-size 3",
    };
    const std::string png = TempPath("picture.png");
    for (const std::string& object : Objects())
        for (const char* o : options)
            ExpectSamePictures("--quiet " + std::string(o) + " --object " + Quote(object) + " --out " + Quote(png),
                               {png});
}

// Turntables: orbiting the up axis (from --elevation or the default), by
// TurnY with --turn (a camera then stays), by TurnY for 3DS with
// --classic-turn; one batch with a broken object and --info --json.
TEST(EnginePath, TurntablesAndBatchesDrawAsTheShellDoes)
{
    const std::vector<std::string> objects = Objects();
    const std::string broken = WriteFile("broken.3ds", std::string("MM\x10\0\0\0", 6));
    std::string all;
    for (const std::string& o : objects)
        all += " " + Quote(o);
    const char* options[] = {
        "--size 32x24 --fit --turntable 3 --model 21 --transparent",
        "--size 32x24 --fit --turntable 4 --elevation 35 --antialias 2 --model 2",
        "--size 32x24 --fit --turntable 3 --turn 3,4,5 --azimuth 20 --fov 40 --model 21",
        "--size 32x24 --fit --turntable 3 --turn 3,4,5 --model 9",
        "--size 32x24 --fit --turntable 3 --classic-turn 27,90,18 --azimuth 30 --model 21 --info --json",
    };
    const std::string folder = TempPath("frames/");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::vector<std::string> named;
    for (const std::string& object : objects)
        for (int k = 0; k < 4; ++k) {
            const std::string base = object.substr(object.rfind('/') + 1);
            named.push_back(folder + base.substr(0, base.rfind('.')) + "_" + std::to_string(k) + ".png");
        }
    for (const char* o : options) {
        const bool four = std::string(o).find("--turntable 4") != std::string::npos;
        std::vector<std::string> outs;
        for (size_t i = 0; i < named.size(); ++i)
            if (four || i % 4 != 3)
                outs.push_back(named[i]);
        ExpectSamePictures("--quiet " + std::string(o) + all + " " + Quote(broken) + " --out "
                               + Quote(folder + "{name}_{frame}.png"),
                           outs);
    }
    rmdir(folder.c_str());
}

// The installed thumbnailer's own command line, on a 3DS object and a glTF.
TEST(EnginePath, ThumbnailerLineDrawsAsTheShellDoes)
{
    std::string exec;
    {
        std::ifstream entry(std::string(QUARVEL_SOURCE_DIR) + "/assets/desktop/quarvel.thumbnailer");
        std::string line;
        while (std::getline(entry, line))
            if (line.rfind("Exec=", 0) == 0)
                exec = line.substr(5);
    }
    ASSERT_NE(exec.find("@QUARVEL_RENDER_ARGUMENT@"), std::string::npos) << exec;
    const std::vector<std::string> objects = Objects();
    const std::string png = TempPath("thumbnail.png");
    std::vector<std::string> inputs = {objects[0], objects[1]};
    if (const char* foreign = std::getenv("QUARVEL_FOREIGN_CORPUS_DIR"))
        inputs.push_back(std::string(foreign) + "/files/CesiumMilkTruck.glb");
    for (const std::string& object : inputs) {
        std::string args = std::regex_replace(exec, std::regex("@QUARVEL_RENDER_ARGUMENT@"), "");
        args = std::regex_replace(args, std::regex("%s"), "96");
        args = std::regex_replace(args, std::regex("%o"), Quote(png));
        args = std::regex_replace(args, std::regex("%i"), Quote(object));
        ExpectSamePictures(args, {png});
    }
}

#endif

// quarvel-render's command line: usage errors, refusals and what it prints.
#include "platform/platform_scripted.h"
#include "render/span_lanes.h"
#include "shell/commands.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#ifdef QUARVEL_RENDER_TOOL

namespace {

TEST(RenderTool, HelpListsEveryOption)
{
    const ToolRun r = RunTool("--help");
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--object", "--screen", "--model", "--turn", "--frames", "--seed", "--press", "--out",
                               "--info", "--bench", "--bench-frames", "--threads", "--simd", "--save", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(RenderTool, UsageErrorsExitWithTwoAndSayWhy)
{
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"--screen 1920x1080", "--object"},
        {"--object x.asc --screen 403x1080", "leaves no view"},
        {"--object x.asc --screen 1920x101", "leaves no view"},
        {"--object x.asc --screen 1920", "WxH"},
        {"--object x.asc --screen 1920x-5", "WxH"},
        {"--object x.asc --model 22", "--model"},
        {"--object x.asc --model -1", "--model"},
        {"--object x.asc --model two", "--model"},
        {"--object x.asc --turn 1,2", "--turn"},
        {"--object x.asc --turn 1,,2", "--turn"},
        {"--object x.asc --frames many", "--frames"},
        {"--object x.asc --bench-frames 0", "--bench-frames"},
        {"--object x.asc --simd 16", "--simd wants 4, 8 or 'auto'"},
        {"--object x.asc --seed 18446744073709551616", "--seed"},
        {"--object x.asc --press 0", "--press"},
        {"--object x.asc --press 35", "--press"},
        {"--object x.asc --press 3,", "--press"},
        {"--object x.asc --out picture.bmp", ".png, .ppm or .webp file"},
        {"--object x.asc --save object.fbx", "--save wants a name ending in .stl, .ply"},
        {"--object x.asc --fast", "unknown option"},
        {"--object", "needs a value"},
        {"--object x.asc --fast=1", "unknown option '--fast'"},
        {"--object x.asc --model=22", "--model"},
        {"--object x.asc --model colour", "--model"},
        {"--object x.asc --up +W", "--up"},
        {"--object x.asc --up y+", "--up"},
        {"--object x.asc --elevation 91", "--elevation"},
        {"--object x.asc --azimuth 1e999", "--azimuth"},
        {"--object x.asc --fov 0", "--fov"},
        {"--object x.asc --fov 180", "--fov"},
        {"--object x.asc --camera-position 1,2", "X,Y,Z"},
        {"--object x.asc --camera-position 1,2,3", "go together"},
        {"--object x.asc --camera-position 1,2,3 --look-at 0,0,0 --azimuth 5", "no --azimuth"},
        {"--object x.asc --intrinsics 100,100,50,50 --size 100", "go together"},
        {"--object x.asc --intrinsics 0,100,50,50", "--intrinsics"},
        {"--object x.asc --world-to-camera 1,0,0,0,0,1,0,0,0,0,1,5,0,0,0", "16 numbers"},
        {"--object x.asc --intrinsics 100,100,50,50 --world-to-camera 1,0,0,0,0,1,0,0,0,0,1,5,0,0,0,1", "--size"},
        {"--object x.asc --size 64 --intrinsics 100,100,50,50 --world-to-camera 1,0,0,0,0,1,0,0,0,0,1,5,0,0,0,1 --fov 30",
         "pinhole"},
        {"--object x.asc --point-size 0", "--point-size"},
        {"--object x.asc --antialias 5 --size 64", "--antialias"},
        {"--object x.asc --antialias 2", "--size"},
        {"--object x.asc --antialias 4 --size 4000", "within 8192"},
        {"--object x.asc --info=yes", "--info takes no value"},
        {"--object x.asc --frames 0 --out a.png", "--frames 0"},
        {"--", "--object PATH (or FILE...) is required"},
    };
    for (const Case& c : cases) {
        const ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
}

const std::string kRing = std::string(QUARVEL_SOURCE_DIR) + "/tests/golden/torus96.asc";

std::string TempPath(const std::string& name)
{
    return testing::TempDir() + "quarvel_render_" + std::to_string(getpid()) + "_" + name;
}

TEST(RenderTool, RejectedObjectPrintsTheProgramsMessageAndEndsWithOne)
{
    const std::string garbage = TempPath("not_an_object.asc");
    std::ofstream(garbage) << "hello\n";
    for (const std::string& path : {garbage, TempPath("no such object.asc")}) {
        const ToolRun r = RunTool("--object '" + path + "' --screen 480x180");
        EXPECT_EQ(r.exitCode, 1) << path;
        EXPECT_NE(r.err.find("Not an 3d object file or read error."), std::string::npos) << path << ": " << r.err;
    }
    std::remove(garbage.c_str());
}

TEST(RenderTool, InfoPrintsTheCountsAndPressesRunTheirCommands)
{
    ToolRun r = RunTool("--object '" + kRing + "' --screen 480x180 --info");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "vertices 48 faces 96 edges 144 merged 0\n");
    // "cur object" advances to "hrt " and its command replaces the object.
    r = RunTool("--object '" + kRing + "' --screen 480x180 --info --press 15");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    int v = 0, f = 0, e = 0, m = -1, end = 0;
    EXPECT_EQ(std::sscanf(r.out.c_str(), "vertices %d faces %d edges %d merged %d\n%n", &v, &f, &e, &m, &end), 4)
        << r.out;
    EXPECT_EQ(size_t(end), r.out.size()) << r.out;
    EXPECT_GT(f, 0);
    EXPECT_EQ(m, 0);
    EXPECT_NE(r.out, "vertices 48 faces 96 edges 144 merged 0\n");
}

// --save writes after the presses: "cur object" replaces the ring by the
// heart, and the file holds the heart's counts (binary PLY, read here).
TEST(RenderTool, SaveWritesTheObjectAfterThePresses)
{
    const std::string ply = TempPath("after_presses.ply");
    ToolRun r = RunTool("--object '" + kRing + "' --screen 480x180 --frames 0 --info --press 15 --save '" + ply + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int v = 0, f = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "vertices %d faces %d", &v, &f), 2) << r.out;
    ASSERT_NE(v, 48);
    const std::string file = ReadWhole(ply);
    std::remove(ply.c_str());
    const std::string counts = "element vertex " + std::to_string(v) + "\n";
    EXPECT_NE(file.find(counts), std::string::npos) << file.substr(0, 200);
    EXPECT_NE(file.find("element face " + std::to_string(f) + "\n"), std::string::npos);
    const size_t body = file.find("end_header\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(file.size(), body + 11 + size_t(v) * 12 + size_t(f) * 13);

    // In a batch {name} is each object's name, and each gets its own file.
    const std::string stl = TempPath("batch_{name}.stl");
    const std::string pair = std::string(QUARVEL_SOURCE_DIR) + "/assets/pair.3ds";
    r = RunTool("--screen 480x180 --frames 0 --save '" + stl + "' '" + kRing + "' '" + pair + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* stem : {"torus96", "pair"}) {
        const std::string path = TempPath(std::string("batch_") + stem + ".stl");
        const std::string bytes = ReadWhole(path);
        EXPECT_GT(bytes.size(), 84u) << path;
        std::remove(path.c_str());
    }

    // A save that cannot be written is reported and fails the run; in a batch
    // the message carries the object's name.
    r = RunTool("--screen 480x180 --frames 0 --save '" + TempPath("no/such/{name}.obj") + "' '" + kRing + "' '" + pair
                + "'");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(pair + ": Cannot save " + TempPath("no/such/pair.obj")), std::string::npos) << r.err;
    r = RunTool("--object '" + kRing + "' --screen 480x180 --frames 0 --save '" + TempPath("no/such/folder.obj") + "'");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Cannot save " + TempPath("no/such/folder.obj") + ": No such file or directory."),
              std::string::npos)
        << r.err;
}

TEST(RenderTool, BenchPrintsOneLine)
{
    const ToolRun r = RunTool("--object '" + kRing
                              + "' --screen 480x180 --frames 0 --bench --bench-frames 3 --threads design");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    double median = -1, least = -1, fps = -1;
    int end = 0;
    EXPECT_EQ(std::sscanf(r.out.c_str(), "bench model=2 frames=3 median_ms=%lf min_ms=%lf fps=%lf regions=2 threads=4\n%n",
                          &median, &least, &fps, &end),
              3)
        << r.out;
    EXPECT_EQ(size_t(end), r.out.size()) << r.out;
    EXPECT_GT(median, 0);
    EXPECT_LE(least, median);
}

// The thread count: --threads, else QUARVEL_THREADS, else the processors the
// affinity mask allows; the bench line names the regions and the threads
// (more regions than threads once the faces are binned).
TEST(RenderTool, ThreadCountComesFromTheOptionTheVariableOrTheAffinity)
{
    struct Case {
        std::string prefix, args, regions;   // regions: "regions=R threads=T"
    };
    const bool haveTaskset = std::system("command -v taskset >/dev/null 2>&1") == 0;
    std::vector<Case> cases = {
        {"env -u QUARVEL_THREADS", "--threads 3", "regions=3 threads=3"},
        {"env -u QUARVEL_THREADS", "--threads 5 --model 15", "regions=8 threads=5"},
        {"env -u QUARVEL_THREADS", "--threads 1 --model 19", "regions=4 threads=1"},
        {"env QUARVEL_THREADS=6", "", "regions=6 threads=6"},
        {"env QUARVEL_THREADS=6", "--threads 2", "regions=2 threads=2"},
        {"env QUARVEL_THREADS=design", "--model 16", "regions=4 threads=4"},
        // Subdivided three times to 6,144 faces: binned; the band models in
        // one band of about equal faces a thread, the quarter models in four
        // regions a thread.
        {"env -u QUARVEL_THREADS", "--threads 3 --press 14,14,14", "regions=3 threads=3"},
        {"env -u QUARVEL_THREADS", "--threads 3 --press 14,14,14 --model 17", "regions=12 threads=3"},
        // The line models are drawn in bands; the nodes on the main thread.
        {"env QUARVEL_THREADS=design", "--model 9", "regions=2 threads=4"},
        {"env -u QUARVEL_THREADS", "--threads 3 --model 13", "regions=3 threads=3"},
        {"env QUARVEL_THREADS=design", "--model 14", "regions=1 threads=4"},
    };
    if (haveTaskset)
        cases.push_back({"env -u QUARVEL_THREADS taskset -c 0,1", "", "regions=2 threads=2"});
    else
        std::printf("taskset not found: the affinity case is skipped\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + " " + c.args);
        const std::string command = "--object '" + kRing + "' --screen 480x180 --frames 0 --bench --bench-frames 2 " + c.args;
        const ToolRun r = RunTool(command, c.prefix);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(" " + c.regions + "\n"), std::string::npos) << r.out;
    }
    for (const char* bad : {"0", "65", "two", ""}) {
        const ToolRun option = RunTool("--object '" + kRing + "' --threads '" + bad + "'", "env -u QUARVEL_THREADS");
        EXPECT_EQ(option.exitCode, 2) << bad;
        EXPECT_NE(option.err.find("--threads wants 1..64 or 'design'"), std::string::npos) << option.err;
        if (bad[0] == 0)
            continue;       // an empty variable counts as unset
        const ToolRun variable = RunTool("--object '" + kRing + "'", std::string("env QUARVEL_THREADS=") + bad);
        EXPECT_EQ(variable.exitCode, 2) << bad;
        EXPECT_NE(variable.err.find("QUARVEL_THREADS wants 1..64 or 'design'"), std::string::npos) << variable.err;
    }
}

// The picture the tool writes is the FrameBuffer of the same start-up, turns
// and frames run in this process, red, green and blue from bytes 2, 1, 0.
// The engine's renderer draws the per-pixel models' pictures at either width.
TEST(RenderTool, EightLanesDrawTheFourLanePictures)
{
    if (!EightLaneSpansUsable())
        GTEST_SKIP() << "this processor has no AVX2, or its eight-lane approximations differ: four lanes only";
    const std::string four = TempPath("four.ppm"), eight = TempPath("eight.ppm");
    for (int model = 15; model <= 20; ++model) {
        SCOPED_TRACE(::testing::Message() << "model " << model);
        const std::string args = "--object '" + kRing + "' --screen 900x500 --turn 20,30,0 --frames 2 --threads 3 --model " +
                                 std::to_string(model);
        ASSERT_EQ(RunTool(args + " --simd 4 --out '" + four + "'").exitCode, 0);
        ASSERT_EQ(RunTool(args + " --simd 8 --out '" + eight + "'").exitCode, 0);
        const std::string a = ReadWhole(four), b = ReadWhole(eight);
        ASSERT_GT(a.size(), 100u);
        EXPECT_TRUE(a == b);
    }
    std::remove(four.c_str());
    std::remove(eight.c_str());
}

TEST(RenderTool, PpmHoldsTheFrameBufferOfTheSameRun)
{
    const std::string ppm = TempPath("ring.ppm");
    const ToolRun r = RunTool("--object '" + kRing + "' --screen 480x180 --model 3 --turn 10,20,5 --frames 3 --out '"
                              + ppm + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string file = ReadWhole(ppm);
    std::remove(ppm.c_str());
    const std::string header = "P6\n80 80\n255\n";
    ASSERT_EQ(file.size(), header.size() + 80 * 80 * 3);
    ASSERT_EQ(file.substr(0, header.size()), header);

    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
    auto program = std::make_unique<Program>();
    Program& p = *program;
    ASSERT_TRUE(InitProgram(p, platform, 480, 180));
    ASSERT_EQ(LoadStartupObject(p, kRing.c_str()), StartupLoad::Loaded);
    PrepareMaterials(p);
    RowOf(p.panel.buttons, Row::DrawModel).state = 3;
    p.view.TurnY = 10;
    p.view.TurnX = 20;
    p.view.TurnZ = 5;
    for (int i = 0; i < 3; ++i)
        RunTurn(p);
    size_t differing = 0;
    for (int i = 0; i < 80 * 80; ++i) {
        const uint32_t px = p.screen.FrameBuffer[i];
        const unsigned char* rgb = reinterpret_cast<const unsigned char*>(file.data()) + header.size() + 3 * i;
        if (rgb[0] != ((px >> 16) & 0xFF) || rgb[1] != ((px >> 8) & 0xFF) || rgb[2] != (px & 0xFF))
            ++differing;
    }
    EXPECT_EQ(differing, 0u);
    ShutdownProgram(p);
}

} // namespace

#endif

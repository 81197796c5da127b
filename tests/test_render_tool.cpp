// quarvel-render's command line: usage errors, refusals and what it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#ifdef QUARVEL_RENDER_TOOL

namespace {

struct ToolRun {
    int exitCode;
    std::string out, err;
};

std::string ReadWhole(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs the tool with `args` (already quoted for the shell).
ToolRun RunTool(const std::string& args)
{
    // ctest runs tests in parallel processes: the names must not collide.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string base = testing::TempDir() + "quarvel_render_" + test->test_suite_name() + "_" + test->name() + "_"
                             + std::to_string(getpid());
    const std::string out = base + ".out", err = base + ".err";
    const std::string command = std::string("'") + QUARVEL_RENDER_TOOL + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ToolRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(out), ReadWhole(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

TEST(RenderTool, HelpListsEveryOption)
{
    const ToolRun r = RunTool("--help");
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--object", "--screen", "--model", "--turn", "--frames", "--seed", "--press", "--out",
                               "--info", "--bench", "--bench-frames", "--help"})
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
        {"--object x.asc --model 21", "--model"},
        {"--object x.asc --model -1", "--model"},
        {"--object x.asc --model two", "--model"},
        {"--object x.asc --turn 1,2", "--turn"},
        {"--object x.asc --turn 1,,2", "--turn"},
        {"--object x.asc --frames many", "--frames"},
        {"--object x.asc --bench-frames 0", "--bench-frames"},
        {"--object x.asc --seed 18446744073709551616", "--seed"},
        {"--object x.asc --press 0", "--press"},
        {"--object x.asc --press 35", "--press"},
        {"--object x.asc --press 3,", "--press"},
        {"--object x.asc --out picture.bmp", ".png or .ppm"},
        {"--object x.asc --fast", "unknown option"},
        {"--object", "needs a value"},
    };
    for (const Case& c : cases) {
        const ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
}

TEST(RenderTool, AnUnreadableObjectEndsWithOne)
{
    const ToolRun r = RunTool("--object '" + testing::TempDir() + "no such object.asc' --screen 480x180");
    EXPECT_EQ(r.exitCode, 1);
}

} // namespace

#endif

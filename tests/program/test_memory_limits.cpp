// Runs under an address-space limit (a child process with RLIMIT_AS): the
// start-up load, M and "do triang." end with the picture, "Memory fail." or
// the read error at every limit, never with a signal.
#include "io/object_loading.h"
#include "render/frame_records.h"
#include "shell/commands.h"
#include "shell/main_loop.h"
#include "shell/dispatch.h"
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARVEL_SANITIZED 1
#endif
#endif

namespace {

#ifdef QUARVEL_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// How a child's run ended, as its exit status.
constexpr int kDrewPicture = 0;
constexpr int kStartupMemoryFail = 10;
constexpr int kStartupReadError = 11;
constexpr int kUnexpectedMessage = 12;

// Megabytes added to the child's address space when the limit is set.
const int kHeadroomMiB[] = {0, 1, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 512};

// Eight grids of 100 x 100 points as one 3DS file: 80,000 vertices and
// 158,408 faces (2.2 MB), tens of megabytes once loaded, merged and subdivided.
std::vector<uint8_t> BigObject()
{
    constexpr int kSide = 100, kGrids = 8;
    std::vector<std::pair<std::vector<Float3>, std::vector<Face>>> objects;
    for (int g = 0; g < kGrids; ++g) {
        std::vector<Float3> v;
        std::vector<Face> f;
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                v.push_back({float(i), float(j), float(g) + 0.01f * float((i * j) % 7)});
        for (int i = 0; i + 1 < kSide; ++i)
            for (int j = 0; j + 1 < kSide; ++j) {
                const int a = i * kSide + j;
                f.push_back({a, a + 1, a + kSide});
                f.push_back({a + 1, a + kSide + 1, a + kSide});
            }
        objects.emplace_back(v, f);
    }
    return ThreeDsFile(objects);
}

long AddressSpaceBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::atol(line.c_str() + 7) * 1024;
    return -1;
}

bool AllowedMessages(const ScriptedPlatform& script)
{
    for (const std::string& e : script.errors)
        if (e != "Memory fail." && e != "Not an 3d object file or read error.")
            return false;
    return true;
}

// The child: a program set up first, then the limit, then the commands.
[[noreturn]] void RunLimited(const std::string& path, long headroom)
{
    auto t = MakeTestProgram(560, 260);
    Program& p = **t;
    const long base = AddressSpaceBytes();
    const rlimit limit{rlim_t(base + headroom), rlim_t(base + headroom)};
    if (base < 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(kUnexpectedMessage);
    if (LoadStartupObject(p, path.c_str()) != StartupLoad::Loaded) {
        const bool memory = !t->script.errors.empty() && t->script.errors.back() == "Memory fail.";
        std::_Exit(AllowedMessages(t->script) ? (memory ? kStartupMemoryFail : kStartupReadError) : kUnexpectedMessage);
    }
    MergeOrReplaceFromPath(p, TakeAs::Merge, path.c_str());
    RowOf(p.panel.buttons, Row::DoTriangulate).state = 0;
    RunCommand(p, int(Row::DoTriangulate));
    RenderFrame(p);
    std::_Exit(AllowedMessages(t->script) ? kDrewPicture : kUnexpectedMessage);
}

TEST(MemoryLimits, LoadMergeAndSubdivideNeverEndWithASignal)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
    TempFolder dir("memory-limits");
    const std::string path = dir.Write("big.3ds", BigObject());
    int pictures = 0, memoryFails = 0;
    for (int mib : kHeadroomMiB) {
        SCOPED_TRACE(std::to_string(mib) + " MiB of headroom");
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            RunLimited(path, long(mib) << 20);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        EXPECT_TRUE(code == kDrewPicture || code == kStartupMemoryFail || code == kStartupReadError) << code;
        pictures += code == kDrewPicture;
        memoryFails += code == kStartupMemoryFail;
    }
    // The range spans both ends: some limits stop the load, the widest draws.
    EXPECT_GT(pictures, 0);
    EXPECT_GT(memoryFails, 0);
}

#ifdef QUARVEL_RENDER_TOOL
// The whole headless program the same way: start-up, "do triang.", a frame and
// the picture file; it exits 0 or 1 (its message on stderr), never by a signal.
TEST(MemoryLimits, TheRenderToolNeverEndsWithASignal)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
    TempFolder dir("memory-limits-tool");
    const std::string path = dir.Write("big.3ds", BigObject());
    const std::string out = (dir.path / "picture.ppm").string();
    int drawn = 0, refused = 0;
    for (int mib : {40, 60, 80, 100, 120, 160, 200, 300, 400, 600}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        // A fixed worker count: each thread's stack is address space, so the
        // limits mean the same on any number of processors.
        const std::string command = "ulimit -v " + std::to_string(mib * 1024) + "; QUARVEL_THREADS=4 exec '"
                                    + QUARVEL_RENDER_TOOL
                                    + "' --object '" + path + "' --screen 800x400 --press 14 --out '" + out
                                    + "' 2>/dev/null";
        const int status = std::system(("sh -c \"" + command + "\"").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        const int code = WEXITSTATUS(status);
        // sh reports a child killed by signal s as 128 + s.
        EXPECT_TRUE(code == 0 || code == 1) << "exit status " << code;
        drawn += code == 0;
        refused += code == 1;
    }
    EXPECT_GT(drawn, 0);
    EXPECT_GT(refused, 0);
}
#endif

} // namespace

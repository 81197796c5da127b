// Test programs with a scripted platform.
#include "test_support.h"

#include "scene/mesh.h"
#include "scene/rebuild.h"
#include "shell/startup.h"
#include "render/thread_choice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Builds and shuts down Programs on a scripted platform and gives tests helpers for installing a
// mesh, reading files and running the render tool. MakeTestProgram comes first, since SetTestMesh
// reserves through that Program's platform and rebuilds with its workers. The destructor shuts the
// Program down while script and platform still exist, and does nothing if no Program was made.
// Failed set-up throws, so a test never goes on with half an object.
TestProgram::~TestProgram()
{
    if (program)
        ShutdownProgram(*program);
}

std::unique_ptr<TestProgram> MakeTestProgram(int screenWidth, int screenHeight, uint64_t seed, int threads)
{
    auto t = std::make_unique<TestProgram>();
    t->script.timeStamp = seed;
    t->platform = MakeScriptedPlatform(t->script);
    t->program = std::make_unique<Program>();
    // Chosen before InitProgram, so start-up already sees these thread counts.
    ApplyThreadChoice(t->program->renderConfig, threads);
    if (!InitProgram(*t->program, t->platform, screenWidth, screenHeight))
        throw std::runtime_error("InitProgram failed");
    PrepareMaterials(*t->program);
    return t;
}

void SetTestMesh(Program& p, const std::vector<Float3>& vertices, const std::vector<Face>& faces, bool rebuild)
{
    Mesh next;
    next.VertexCount = int32_t(vertices.size());
    next.FaceCount = int32_t(faces.size());
    if (!ReserveMesh(next, *p.platform, MeshArrays::All))
        throw std::runtime_error("ReserveMesh failed");
    if (!vertices.empty())
        std::memcpy(next.Vertices, vertices.data(), vertices.size() * sizeof(Float3));
    if (!faces.empty())
        std::memcpy(next.Faces, faces.data(), faces.size() * sizeof(Face));
    InstallMesh(p.mesh, next, *p.platform);
    if (rebuild)
        RebuildMesh(p.mesh, p.panel.buttons, p.workers, *p.platform);
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::vector<std::string>> ReadTsvRows(const std::filesystem::path& path, size_t minColumns)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);     // the column names
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        // Empty fields between tabs are kept, but a trailing tab adds none: "a", tab, tab, "b"
        // gives three fields, while "a", tab gives one.
        while (std::getline(ss, col, '\t'))
            cols.push_back(col);
        if (cols.size() < minColumns)
            continue;
        rows.push_back(std::move(cols));
    }
    return rows;
}

#ifdef QUARVEL_RENDER_TOOL
ToolRun RunTool(const std::string& args, const std::string& prefix)
{
    // ctest runs tests in parallel processes: the names must not collide.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string base = testing::TempDir() + "quarvel_render_" + test->test_suite_name() + "_" + test->name() + "_"
                             + std::to_string(getpid());
    const std::string out = base + ".out", err = base + ".err";
    const std::string command = prefix + (prefix.empty() ? "" : " ") + "'" + QUARVEL_RENDER_TOOL + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    // Both files are read here, before they are removed. An exit code of -1 means that the shell
    // did not end normally or could not be started.
    ToolRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(out), ReadWhole(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}
#endif

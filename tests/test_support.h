// Builds Programs for tests: a scripted platform, a small screen, a given mesh.
#pragma once

#include "platform/platform_scripted.h"
#include "base/types.h"
#include "shell/program.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct TestProgram {
    ScriptedPlatform script;
    Platform platform{};
    std::unique_ptr<Program> program;

    TestProgram() = default;
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;
    ~TestProgram();

    Program& operator*() { return *program; }
    Program* operator->() { return program.get(); }
};

// InitProgram on a screen of the given size (the view is 400 or 402 columns
// narrower and 100 rows lower) and PrepareMaterials, with no object yet.
// The time-stamp counter reads `seed`; `threads` goes through ApplyThreadChoice
// (0: the fixed counts).
std::unique_ptr<TestProgram> MakeTestProgram(int screenWidth = 480, int screenHeight = 180, uint64_t seed = 0,
                                             int threads = 0);

// Replaces the Mesh by the given geometry and runs RebuildMesh (which fits it
// into the unit cube) unless `rebuild` is false.
void SetTestMesh(Program& program, const std::vector<Float3>& vertices, const std::vector<Face>& faces,
                 bool rebuild = true);

// The file's bytes, empty when it cannot be read.
std::string ReadWhole(const std::string& path);

// The rows below a tab-separated manifest's line of column names, split at
// the tabs; a row of fewer than `minColumns` fields is passed over.
std::vector<std::vector<std::string>> ReadTsvRows(const std::filesystem::path& path, size_t minColumns);

#ifdef QUARVEL_RENDER_TOOL
struct ToolRun {
    int exitCode;
    std::string out, err;
};

// Runs quarvel-render with `args` (already quoted for the shell).
// `prefix` runs before the tool's path (env settings, taskset).
ToolRun RunTool(const std::string& args, const std::string& prefix = "");
#endif

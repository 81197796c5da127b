// Saves around planted links, directories, read-only folders and full disks:
// the old files stay whole, no temporary is left and the failure is told.
#include "io/writers.h"
#include "platform/files.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/main_loop.h"
#include "shell/panel.h"
#include "shell/startup.h"
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::vector<Float3> kTetra = {{-1, -1, 1}, {1, -1, 1}, {0, 1, 0}, {0, -1, -1}};
const std::vector<Face> kTetraFaces = {{0, 1, 2}, {2, 3, 0}, {2, 1, 3}, {1, 0, 3}};

std::vector<uint8_t> ReadBack(const fs::path& file)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(file.c_str(), bytes)) << file;
    return bytes;
}

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A program with the tetrahedron as last drawn.
std::unique_ptr<TestProgram> TetraProgram()
{
    auto t = MakeTestProgram();
    SetTestMesh(**t, kTetra, kTetraFaces);
    std::memcpy((*t)->mesh.ViewPositions, kTetra.data(), kTetra.size() * sizeof(Float3));
    return t;
}

// A small tmpfs of its own, so a test can make it read-only or fill it even as
// root (where permission bits stop nothing). Skips when mounting is not allowed.
struct SmallFileSystem {
    TempFolder dir;
    bool mounted = false;
    explicit SmallFileSystem(const std::string& name, const char* size) : dir(name)
    {
        const std::string options = std::string("size=") + size;
        mounted = ::mount("tmpfs", dir.path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    bool MakeReadOnly() const
    {
        return ::mount(nullptr, dir.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
               == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2(dir.path.c_str(), MNT_DETACH);
    }
};

TEST(SafeSave, PlantedLinksAreNeverFollowed)
{
    TempFolder dir("save-links"), elsewhere("save-links-victim");
    const std::vector<uint8_t> victimBytes = Bytes("the user's other file");
    const fs::path victim = elsewhere.Write("victim", victimBytes);
    const fs::path target = dir.path / "object.asc";
    const uint64_t seed = 12345;
    // A link at the target, at the old fixed temporary name, and at the first
    // names the writer will draw (one of them dangling into the folder, where
    // following it would create a file).
    std::vector<fs::path> links = {target, dir.path / "object.asc.tmp~"};
    for (int k = 0; k < 4; ++k)
        links.push_back(TemporaryNameFor(target.c_str(), seed, k));
    for (size_t i = 0; i < links.size(); ++i)
        fs::create_symlink(i == 3 ? dir.path / "made-through-link" : victim, links[i]);

    const std::vector<uint8_t> data = Bytes("new contents");
    WriteFailure failure{WriteStep::Contents, -1};
    ASSERT_TRUE(WriteFileReplacingSeeded(target.c_str(), data.data(), data.size(), seed, &failure));
    EXPECT_EQ(failure.step, WriteStep::Done);
    EXPECT_EQ(failure.error, 0);
    EXPECT_EQ(ReadBack(victim), victimBytes);
    EXPECT_FALSE(fs::exists(dir.path / "made-through-link"));
    // The target's link was replaced by the file itself; the others stay links.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(ReadBack(target), data);
    for (size_t i = 1; i < links.size(); ++i)
        EXPECT_TRUE(fs::is_symlink(links[i])) << links[i];
    EXPECT_EQ(NamesIn(dir.path).size(), links.size());      // no temporary left

    // The command the same way, with both of its files planted.
    auto t = TetraProgram();
    fs::create_symlink(victim, dir.path / "object.3ds");
    fs::remove(target);
    fs::create_symlink(victim, target);
    EXPECT_TRUE(SaveObjectIn(**t, dir.path.c_str()));
    EXPECT_TRUE(t->script.errors.empty());
    EXPECT_EQ(ReadBack(victim), victimBytes);
    EXPECT_EQ(ReadBack(dir.path / "object.3ds").size(), 121u);
}

// A directory at either name: that file fails with the name and the reason,
// the other is still written, nothing is left behind.
TEST(SafeSave, DirectoryInTheWayIsReportedAndTheOtherFileWritten)
{
    for (const char* blocked : {"object.asc", "object.3ds"}) {
        SCOPED_TRACE(blocked);
        TempFolder dir("save-dir");
        fs::create_directory(dir.path / blocked);
        dir.Write(std::string(blocked) + "/inside", Bytes("kept"));
        auto t = TetraProgram();
        EXPECT_FALSE(SaveObjectIn(**t, dir.path.c_str()));
        const std::string name = (dir.path / blocked).string();
        ASSERT_EQ(t->script.errors.size(), 1u);
        EXPECT_EQ(t->script.errors[0], "Cannot save " + name + ": " + std::strerror(EISDIR) + ".");
        EXPECT_EQ(t->script.errorOwners[0], MessageOwner::MainWindow);
        EXPECT_EQ(ReadBack(dir.path / blocked / "inside"), Bytes("kept"));
        const char* other = std::strcmp(blocked, "object.asc") == 0 ? "object.3ds" : "object.asc";
        EXPECT_TRUE(fs::is_regular_file(dir.path / other));
        EXPECT_EQ(NamesIn(dir.path), (std::set<std::string>{"object.asc", "object.3ds"}));
    }
}

// The window's command marks the failure, which quarvel-render turns into its exit status.
TEST(SafeSave, CommandMarksTheFailure)
{
    TempFolder dir("save-mark");
    auto t = TetraProgram();
    const fs::path old = fs::current_path();
    fs::current_path(dir.path);
    fs::create_directory("object.3ds");
    SaveObject(**t);
    fs::current_path(old);
    EXPECT_TRUE((*t)->shell.saveFailed);
    ASSERT_EQ(t->script.errors.size(), 1u);
    EXPECT_EQ(t->script.errors[0], std::string("Cannot save object.3ds: ") + std::strerror(EISDIR) + ".");
}

TEST(SafeSave, ReadOnlyFolderKeepsTheOldFiles)
{
    SmallFileSystem small("save-ro", "256k");
    if (!small.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                     << "): no read-only folder that also stops root";
    const fs::path& dir = small.dir.path;
    small.dir.Write("object.asc", Bytes("old asc"));
    small.dir.Write("object.3ds", Bytes("old 3ds"));
    ASSERT_TRUE(small.MakeReadOnly());
    auto t = TetraProgram();
    EXPECT_FALSE(SaveObjectIn(**t, dir.c_str()));
    const std::string reason = std::strerror(EROFS);
    EXPECT_EQ(t->script.errors,
              (std::vector<std::string>{"Cannot save " + (dir / "object.asc").string() + ": " + reason + ".",
                                        "Cannot save " + (dir / "object.3ds").string() + ": " + reason + "."}));
    EXPECT_EQ(ReadBack(dir / "object.asc"), Bytes("old asc"));
    EXPECT_EQ(ReadBack(dir / "object.3ds"), Bytes("old 3ds"));
    EXPECT_EQ(NamesIn(dir).size(), 2u);
}

TEST(SafeSave, FullFileSystemKeepsTheOldFiles)
{
    SmallFileSystem small("save-full", "64k");
    if (!small.mounted)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "): no full disk to test";
    const fs::path& dir = small.dir.path;
    small.dir.Write("object.asc", Bytes("old asc"));
    small.dir.Write("object.3ds", Bytes("old 3ds"));
    // Fill what is left; the object's files are far larger than any crumb.
    {
        std::FILE* f = std::fopen((dir / "filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::vector<uint8_t> block(4096, 1);
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    auto t = MakeTestProgram();
    std::vector<Float3> points;
    std::vector<Face> faces;
    for (int i = 0; i < 3000; ++i) {
        points.push_back({float(i), float(i % 7), float(i % 13)});
        faces.push_back({i, (i + 1) % 3000, (i + 2) % 3000});
    }
    SetTestMesh(**t, points, faces);
    EXPECT_FALSE(SaveObjectIn(**t, dir.c_str()));
    const std::string reason = std::strerror(ENOSPC);
    EXPECT_EQ(t->script.errors,
              (std::vector<std::string>{"Cannot save " + (dir / "object.asc").string() + ": " + reason + ".",
                                        "Cannot save " + (dir / "object.3ds").string() + ": " + reason + "."}));
    EXPECT_EQ(ReadBack(dir / "object.asc"), Bytes("old asc"));
    EXPECT_EQ(ReadBack(dir / "object.3ds"), Bytes("old 3ds"));
    EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"object.asc", "object.3ds", "filler"}));
}

// Long names still get a temporary that fits a file name, beside the target.
TEST(SafeSave, TemporaryNamesStayBesideTheTargetAndFit)
{
    TempFolder dir("save-long");
    const std::string longName = std::string(250, 'n');
    const fs::path target = dir.path / longName;
    for (int k = 0; k < 3; ++k) {
        const fs::path temp = TemporaryNameFor(target.c_str(), 99, k);
        EXPECT_EQ(temp.parent_path(), dir.path);
        EXPECT_LE(temp.filename().string().size(), 255u);
        EXPECT_NE(temp, fs::path(TemporaryNameFor(target.c_str(), 99, k + 1)));
    }
    const std::vector<uint8_t> data = Bytes("x");
    ASSERT_TRUE(WriteFileReplacing(target.c_str(), data.data(), data.size()));
    EXPECT_EQ(ReadBack(target), data);
    EXPECT_EQ(NamesIn(dir.path).size(), 1u);
}

// A folder, a FIFO or a device in the target's place is refused before any
// temporary is made (a rename would replace it; opening a FIFO would block),
// and the desktop's message says why.
TEST(SafeSave, WhatIsNotARegularFileIsNeverReplaced)
{
    TempFolder dir("save-special");
    const fs::path folder = dir.path / "folder.stl", fifo = dir.path / "fifo.stl";
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        fs::path target;
        fs::file_type type;
        std::string message;
    };
    const Case cases[] = {
        {folder, fs::file_type::directory, "Cannot save " + folder.string() + ": " + std::strerror(EISDIR) + "."},
        {fifo, fs::file_type::fifo, "Cannot save " + fifo.string() + ": not a regular file."},
        {"/dev/null", fs::file_type::character, "Cannot save /dev/null: not a regular file."},
    };
    const std::vector<uint8_t> data = Bytes("solid x");
    for (const Case& c : cases) {
        WriteFailure failure;
        EXPECT_FALSE(WriteFileReplacing(c.target.c_str(), data.data(), data.size(), &failure)) << c.target;
        EXPECT_EQ(failure.step, WriteStep::NotRegular) << c.target;
        EXPECT_EQ(WriteFailureText(c.target.c_str(), failure), c.message);
        EXPECT_EQ(fs::symlink_status(c.target).type(), c.type) << c.target;
    }
    EXPECT_EQ(NamesIn(dir.path), (std::set<std::string>{"folder.stl", "fifo.stl"}));
}

#ifdef QUARVEL_RENDER_TOOL

struct ToolResult {
    int exitCode;
    std::string err;
};

// quarvel-render run inside `folder`, where "save obj." writes.
ToolResult RunToolIn(const fs::path& folder, const std::string& args)
{
    const fs::path err = folder / "stderr.txt";
    const std::string command = "cd '" + folder.string() + "' && '" + QUARVEL_RENDER_TOOL + "' " + args + " 2>'"
                                + err.string() + "' >/dev/null";
    const int status = std::system(command.c_str());
    const std::vector<uint8_t> text = ReadBack(err);
    fs::remove(err);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(text.begin(), text.end())};
}

// "--press 10" saves what the window saves after its first frame: the view
// positions of that frame, never the zeros before it.
TEST(SafeSave, RenderToolSavesTheFirstFramesViewAndFailsLoudly)
{
    TempFolder dir("save-tool");
    const std::string object = std::string(QUARVEL_SOURCE_DIR) + "/assets/torus.3ds";
    const std::string args = "--object '" + object + "' --screen 480x180 --turn 40,30,0 --press 3,10";
    ToolResult r = RunToolIn(dir.path, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t> asc = ReadBack(dir.path / "object.asc"), three = ReadBack(dir.path / "object.3ds");

    ScriptedPlatform script;
    Platform platform = MakeScriptedPlatform(script);
    auto program = std::make_unique<Program>();
    Program& p = *program;
    ASSERT_TRUE(InitProgram(p, platform, 480, 180));
    ASSERT_EQ(LoadStartupObject(p, object.c_str()), StartupLoad::Loaded);
    PrepareMaterials(p);
    RowOf(p.panel.buttons, Row::DrawModel).state = 2;
    p.view.TurnY = 40;
    p.view.TurnX = 30;
    RunCommand(p, int(Row::ZoomIn));
    RunTurn(p);
    TempFolder expected("save-tool-expected");
    ASSERT_TRUE(SaveObjectIn(p, expected.path.c_str()));
    EXPECT_EQ(asc, ReadBack(expected.path / "object.asc"));
    EXPECT_EQ(three, ReadBack(expected.path / "object.3ds"));
    float x0 = 0;
    ASSERT_GT(three.size(), 37u);
    std::memcpy(&x0, &three[33], sizeof x0);
    EXPECT_NE(x0, 0.f);
    ShutdownProgram(p);

    // A save that cannot be written: a line on stderr, the other file still
    // replaced, exit status 1.
    fs::remove(dir.path / "object.asc");
    fs::remove(dir.path / "object.3ds");
    fs::create_directory(dir.path / "object.asc");
    r = RunToolIn(dir.path, args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(std::string("Cannot save object.asc: ") + std::strerror(EISDIR) + "."), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadBack(dir.path / "object.3ds"), three);
}

#endif

} // namespace

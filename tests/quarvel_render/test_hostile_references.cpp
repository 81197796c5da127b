// Hostile files: a model's references that lead out of its folder or to
// something that is not a file, refused at once with the reason, through
// --info and a picture; a small file that multiplies into too much, refused
// with the limit that applied.
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(HostileReferences, InfoAndPictureRefuseEachWithItsReasonAtOnce)
{
    TempFolder dir("hostile-references");
    const auto cases = WriteHostileReferences(dir.path);
    const std::string picture = (dir.path / "picture.png").string();
    for (const HostileReference& c : cases) {
        SCOPED_TRACE(c.file);
        for (const std::string& job : {std::string("--info --object "), "--out " + Quote(picture) + " --object "}) {
            std::filesystem::remove(picture);
            const auto start = std::chrono::steady_clock::now();
            const ToolRun r = RunTool(job + Quote(c.file));
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << job;
            if (c.reason.empty()) {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.exitCode, 1) << job;
            EXPECT_NE(r.err.find("Not an 3d object file or read error.\n" + c.file + ": " + c.reason + "\n"),
                      std::string::npos)
                << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
            EXPECT_FALSE(std::filesystem::exists(picture));
        }
    }
}

// A small glTF whose nodes multiply one 200-triangle mesh into 2^24
// instances: the import's memory limit ends it, and the message names that
// limit, or the tighter one the program itself runs under.
TEST(HostileReferences, ATooBigSceneNamesTheLimitThatApplied)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory needs more than any ulimit -v here allows";
#endif
    TempFolder dir("too-big-scene");
    std::string positions;
    for (int i = 0; i < 600; ++i) {
        const float p[3] = {float(i), float(i % 7), float(i % 3)};
        positions.append(reinterpret_cast<const char*>(p), sizeof p);
    }
    std::string nodes;
    for (int level = 0; level < 24; ++level)
        nodes += "{\"children\":[" + std::to_string(level + 1) + "," + std::to_string(level + 1) + "]},";
    nodes += "{\"mesh\":0}";
    const std::string bin = dir.Write("bomb.bin", Bytes(positions));
    const std::string gltf = dir.Write(
        "bomb.gltf",
        Bytes("{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"uri\":\"bomb.bin\",\"byteLength\":7200}],"
              "\"bufferViews\":[{\"buffer\":0,\"byteLength\":7200}],\"accessors\":[{\"bufferView\":0,"
              "\"componentType\":5126,\"count\":600,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[599,6,2]}],"
              "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],\"nodes\":["
              + nodes + "],\"scenes\":[{\"nodes\":[0]}],\"scene\":0}"));
    const std::string said = gltf + ": too big for the import's limits: it needs more memory than the limit (";
    const ToolRun own = RunTool("--info --object " + Quote(gltf));
    EXPECT_EQ(own.exitCode, 1);
    EXPECT_NE(own.err.find(said + "1024 MiB)\n"), std::string::npos) << own.err;
    const ToolRun tighter = RunTool("--info --object " + Quote(gltf), "ulimit -v 614400;");
    EXPECT_EQ(tighter.exitCode, 1);
    EXPECT_NE(tighter.err.find(said + "600 MiB, this program's own ulimit -v)\n"), std::string::npos) << tighter.err;
}

} // namespace

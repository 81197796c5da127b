// A model's references that lead out of its folder or to something that is
// not a file: refused at once with the reason, through --info and a picture.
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

} // namespace

// Files read no further than any reader could use: huge sparse RAW textures
// and objects (sparse files, so nothing is written to the disk).
#include "io/object_loading.h"
#include "shell/commands.h"
#include "io/raw_texture.h"
#include "platform/files.h"
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// `head` followed by a hole up to `size` bytes. Empty when the file system
// takes no file that large.
std::string SparseFile(const TempFolder& dir, const std::string& name, const std::vector<uint8_t>& head, uint64_t size)
{
    const std::string path = dir.Write(name, head);
    if (::truncate(path.c_str(), off_t(size)) != 0)
        return {};
    return path;
}

std::vector<uint8_t> MainChunkHead(uint32_t length)
{
    return {0x4D, 0x4D, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
}

TEST(ReadLimits, AHugeRawFileGivesTheTextureFromItsFirstBytes)
{
    TempFolder dir("raw-huge");
    std::vector<uint8_t> head(kRawTextureBytes, 0);
    head[0] = 1;
    head[kRawTextureBytes - 1] = 9;
    const std::string path = SparseFile(dir, "huge.raw", head, uint64_t(4) << 30);
    if (path.empty())
        GTEST_SKIP() << "no 4 GiB sparse file here";
    auto t = MakeTestProgram();
    Program& p = **t;
    ASSERT_TRUE(LoadRawTextureFromPath(p, path.c_str()));
    EXPECT_TRUE(t->script.errors.empty());
    EXPECT_EQ(p.materials.Texture[0], 1u);
    EXPECT_EQ(p.materials.Texture[kMapTexels - 1], 0x00090000u);
    EXPECT_EQ(p.file.rawBlock.size(), kRawTextureBytes);     // the rest was never read
}

// Files no reader takes are refused from their size and first six bytes, with
// the read error (and a line on stderr when the size alone rules them out);
// the object stays.
TEST(ReadLimits, ObjectFilesNoReaderTakesAreRefusedUnread)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        uint64_t size;
        bool merge;             // by M, else at start-up
        const char* stderrSays;    // nullptr: no line
    };
    const uint64_t GiB = uint64_t(1) << 30;
    const Case cases[] = {
        {"3DS beyond 32-bit chunk lengths", MainChunkHead(0), 5 * GiB, false, "longer than any 3DS file"},
        {"3DS beyond 32-bit chunk lengths, merged", MainChunkHead(0), 5 * GiB, true, "longer than any 3DS file"},
        {"3DS whose main chunk is shorter than the file", MainChunkHead(1000), 3 * GiB, false, nullptr},
        {"3DS whose main chunk is shorter, merged", MainChunkHead(1000), 3 * GiB, true, nullptr},
        {"not 3DS, merged", Bytes("Tri-mesh, Vertices: 3 Faces: 1"), 3 * GiB, true, nullptr},
        {"text beyond any object's", Bytes("Tri-mesh, Vertices: 3 Faces: 1"), uint64_t(2) << 40, false,
         "more than the text of any object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir("object-huge");
        const std::string path = SparseFile(dir, "huge.3ds", c.head, c.size);
        if (path.empty()) {
            std::printf("skipped '%s': no sparse file of %llu bytes here\n", c.what, (unsigned long long)c.size);
            continue;
        }
        auto t = MakeTestProgram();
        Program& p = **t;
        SetTestMesh(p, OctahedronPoints(), OctahedronFaces());
        const std::vector<Float3> before(p.mesh.Vertices, p.mesh.Vertices + p.mesh.VertexCount);
        testing::internal::CaptureStderr();
        if (c.merge)
            EXPECT_FALSE(MergeOrReplaceFromPath(p, TakeAs::Merge, path.c_str()));
        else
            EXPECT_EQ(LoadStartupObject(p, path.c_str()), StartupLoad::Failed);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(t->script.errors, std::vector<std::string>{"Not an 3d object file or read error."});
        if (c.stderrSays) {
            EXPECT_NE(err.find(path), std::string::npos) << err;
            EXPECT_NE(err.find(c.stderrSays), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        ASSERT_EQ(p.mesh.VertexCount, 6);
        EXPECT_EQ(std::memcmp(p.mesh.Vertices, before.data(), before.size() * sizeof(Float3)), 0);
        EXPECT_TRUE(p.file.FileImage.empty());
    }
}

// Only regular files are read, and a FIFO nobody writes to is refused at once
// instead of holding the program in its open.
TEST(ReadLimits, AFifoIsRefusedWithoutWaiting)
{
    TempFolder dir("fifo");
    const std::string fifo = (dir.path / "object.3ds").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadWholeFile(fifo.c_str(), bytes));
    EXPECT_FALSE(ReadFilePrefix(fifo.c_str(), 6, bytes));
    auto t = MakeTestProgram();
    EXPECT_EQ(LoadStartupObject(**t, fifo.c_str()), StartupLoad::Failed);
    EXPECT_FALSE(LoadRawTextureFromPath(**t, fifo.c_str()));
    EXPECT_EQ(t->script.errors, (std::vector<std::string>{"Not an 3d object file or read error.",
                                                          "Not an RAW 512X512 file or read error."}));
}

// Right at the limits the readers still get the file: a 3DS file whose main
// chunk is its length and a tiny one are read as before.
TEST(ReadLimits, FilesTheReadersTakeAreStillRead)
{
    TempFolder dir("object-small");
    const std::string three = dir.Write("o.3ds", ThreeDsFile({{OctahedronPoints(), OctahedronFaces()}}));
    const std::string asc = dir.Write("o.asc", Bytes("junk Tri-mesh, Vertices: 3 Faces: 1\nVertex list:\nVertex 0: X:0 Y:0 "
                                                    "Z:0\nVertex 1: X:1 Y:0 Z:0\nVertex 2: X:0 Y:1 Z:0\nFace list:\n"
                                                    "Face 0: A:0 B:1 C:2\n"));
    for (const std::string& path : {three, asc}) {
        auto t = MakeTestProgram();
        EXPECT_EQ(LoadStartupObject(**t, path.c_str()), StartupLoad::Loaded) << path;
        EXPECT_TRUE(t->script.errors.empty()) << path;
    }
    auto t = MakeTestProgram();
    SetTestMesh(**t, OctahedronPoints(), OctahedronFaces());
    EXPECT_TRUE(MergeOrReplaceFromPath(**t, TakeAs::Merge, three.c_str()));
}

} // namespace

// Third-party 3DS and ASC files: counts as the manifest lists them.
#include "io/reader_3ds.h"
#include "io/reader_asc.h"
#include "io/file_image.h"
#include "platform/files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path CorpusDir()
{
    if (const char* env = std::getenv("QUARVEL_CORPUS_DIR"); env && *env)
        return env;
    return QUARVEL_CORPUS_DIR;
}

struct Entry {
    std::string file, kind;
    long vertices, faces;
    bool mainChunkOk;
};

// The counts columns give a file's first object; a file of several ASC
// objects, all of which are read, states the totals in its notes.
std::vector<Entry> ReadManifest(const std::filesystem::path& path)
{
    std::vector<Entry> entries;
    const std::regex together(R"(all \d+ together: (\d+) vertices, (\d+) faces)");
    for (const std::vector<std::string>& cols : ReadTsvRows(path, 7)) {
        Entry e{cols[0], cols[2], std::stol(cols[4]), std::stol(cols[5]), cols[6] != "no"};
        std::smatch m;
        if (e.kind == "asc" && cols.size() > 8 && std::regex_search(cols[8], m, together)) {
            e.vertices = std::stol(m[1]);
            e.faces = std::stol(m[2]);
        }
        entries.push_back(e);
    }
    return entries;
}

TEST(Corpus, EveryListedFileGivesTheManifestCounts)
{
    const auto dir = CorpusDir();
    if (!std::filesystem::exists(dir / "manifest.tsv"))
        GTEST_SKIP() << "no corpus at " << dir << " (set QUARVEL_CORPUS_DIR)";
    const auto entries = ReadManifest(dir / "manifest.tsv");
    ASSERT_FALSE(entries.empty());
    int rejected = 0;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.file);
        std::vector<uint8_t> image;
        ASSERT_TRUE(ReadWholeFile((dir / e.kind / e.file).string().c_str(), image));
        ObjectTotals counted;
        const bool is3ds = e.kind == "3ds";
        const bool ok = (is3ds ? Count3dsObject(image, counted) : CountAscObject(image, counted)).ok();
        if (is3ds && !e.mainChunkOk) {
            // Rejected on every road: as 3DS, and as ASC where the start-up
            // load would take it for text.
            EXPECT_FALSE(ok);
            ObjectTotals asText;
            if (KindOfImage(image) == FileKind::Asc) {
                EXPECT_FALSE(CountAscObject(image, asText));
            }
            ++rejected;
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(KindOfImage(image), is3ds ? FileKind::ThreeDS : FileKind::Asc);
        EXPECT_EQ(counted.vertices, e.vertices);
        EXPECT_EQ(counted.faces, e.faces);
        std::vector<Float3> v(size_t(counted.vertices));
        std::vector<Face> f(size_t(counted.faces));
        ObjectTotals written;
        const bool parsed =
            (is3ds ? Parse3dsObject(image, v.data(), counted.vertices, f.data(), counted.faces, written)
                   : ParseAscObject(image, v.data(), counted.vertices, f.data(), counted.faces, written))
                .ok();
        ASSERT_TRUE(parsed);
        EXPECT_EQ(written.vertices, counted.vertices);
        EXPECT_EQ(written.faces, counted.faces);
    }
    EXPECT_EQ(rejected, 2);
}

} // namespace

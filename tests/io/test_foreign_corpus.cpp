// Foreign mesh files written by other programs: the manifest's triangle and
// distinct-position counts through the import child, its bounding boxes, and
// the same counts printed by the headless renderer's --info.
#include "io/file_image.h"
#include "io/import_child.h"
#include "platform/files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path ForeignCorpusDir()
{
    if (const char* env = std::getenv("QUARVEL_FOREIGN_CORPUS_DIR"); env && *env)
        return env;
    if (const char* env = std::getenv("QUARVEL_CORPUS_DIR"); env && *env)
        return std::filesystem::path(env) / "foreign";
    return std::filesystem::path(QUARVEL_CORPUS_DIR) / "foreign";
}

struct Entry {
    std::string file;
    long triangles, positions;
    float lo[3], hi[3];
};

void ParseTriple(const std::string& s, float (&v)[3])
{
    std::stringstream ss(s);
    std::string part;
    for (float& x : v) {
        std::getline(ss, part, ',');
        x = std::stof(part);
    }
}

std::vector<Entry> ReadManifest(const std::filesystem::path& path)
{
    std::vector<Entry> entries;
    for (const std::vector<std::string>& cols : ReadTsvRows(path, 7)) {
        Entry e{cols[0], std::stol(cols[3]), std::stol(cols[4]), {}, {}};
        ParseTriple(cols[5], e.lo);
        ParseTriple(cols[6], e.hi);
        entries.push_back(e);
    }
    return entries;
}

TEST(ForeignCorpus, EveryFileGivesTheManifestCountsAndBox)
{
    const auto dir = ForeignCorpusDir();
    if (!std::filesystem::exists(dir / "manifest.tsv"))
        GTEST_SKIP() << "no foreign corpus at " << dir << " (set QUARVEL_CORPUS_DIR)";
    const auto entries = ReadManifest(dir / "manifest.tsv");
    ASSERT_FALSE(entries.empty());
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.file);
        const std::string path = (dir / "files" / e.file).string();
        std::vector<uint8_t> image;
        ASSERT_TRUE(ReadWholeFile(path.c_str(), image));
        ForeignFormat format;
        ASSERT_EQ(KindOfImage(image, path, format), FileKind::Foreign);
        ImportRequest request;
        request.image = image;
        request.format = format;
        request.path = path.c_str();
        request.limits = DefaultImportLimits(image.size());
        ImportedMesh mesh;
        ASSERT_EQ(ImportIsolated(request, mesh).result, ImportResult::Done);
        EXPECT_EQ(long(mesh.faces.size()), e.triangles);
        EXPECT_EQ(long(mesh.vertices.size()), e.positions);
        float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (const Float3& p : mesh.vertices)
            for (int a = 0; a < 3; ++a) {
                const float c = a == 0 ? p.x : a == 1 ? p.y : p.z;
                lo[a] = std::min(lo[a], c);
                hi[a] = std::max(hi[a], c);
            }
        for (int a = 0; a < 3; ++a) {
            const float tolerance = 1e-4f * std::max(1.f, e.hi[a] - e.lo[a]);
            EXPECT_NEAR(lo[a], e.lo[a], tolerance) << "axis " << a;
            EXPECT_NEAR(hi[a], e.hi[a], tolerance) << "axis " << a;
        }
    }
}

// What each file's look holds, as the files' notes and their formats say:
// every file with texture coordinates, colours or textures brings them in,
// with the manifest's counts.
TEST(ForeignCorpus, EveryFileBringsItsLook)
{
    const auto dir = ForeignCorpusDir();
    if (!std::filesystem::exists(dir / "manifest.tsv"))
        GTEST_SKIP() << "no foreign corpus at " << dir << " (set QUARVEL_CORPUS_DIR)";
    struct Want {
        const char* file;
        bool uvs, colours, textures, tinted;    // tinted: a base colour other than white
    } wants[] = {
        {"capsule.obj", true, false, true, false},
        {"cornell_box.obj", false, false, false, true},
        {"TextureTransformTest.gltf", true, false, true, false},
        {"negative_indices.obj", true, false, false, false},
        {"spot.obj", true, false, false, false},
        {"Box.ply", false, true, false, false},
        {"cube_blender_uv.ply", true, false, false, false},
        {"test_pos_color.ply", false, true, false, false},
        {"comments.off", false, true, false, false},
        {"Box.gltf", false, false, false, true},
        {"CesiumMilkTruck.glb", true, false, true, true},
    };
    const auto entries = ReadManifest(dir / "manifest.tsv");
    for (const Want& w : wants) {
        SCOPED_TRACE(w.file);
        const auto e = std::find_if(entries.begin(), entries.end(), [&](const Entry& x) { return x.file == w.file; });
        ASSERT_NE(e, entries.end());
        const std::string path = (dir / "files" / w.file).string();
        std::vector<uint8_t> image;
        ASSERT_TRUE(ReadWholeFile(path.c_str(), image));
        ImportRequest request;
        request.image = image;
        ASSERT_EQ(KindOfImage(image, path, request.format), FileKind::Foreign);
        request.path = path.c_str();
        request.limits = DefaultImportLimits(image.size());
        ImportedMesh mesh;
        ASSERT_EQ(ImportIsolated(request, mesh).result, ImportResult::Done);
        EXPECT_EQ(long(mesh.faces.size()), e->triangles);
        EXPECT_EQ(long(mesh.vertices.size()), e->positions);
        const MeshLook& look = mesh.look;
        EXPECT_EQ(!look.cornerUvs.empty(), w.uvs);
        EXPECT_EQ(!look.cornerColours.empty(), w.colours);
        EXPECT_EQ(!look.textures.empty(), w.textures) << mesh.lookNotes.firstRefusal;
        bool tinted = false;
        for (const LookMaterial& m : look.materials)
            for (int k = 0; k < 3; ++k)
                tinted = tinted || m.baseColour[k] < 0.99f;
        EXPECT_EQ(tinted, w.tinted);
        EXPECT_EQ(look.up, request.format == ForeignFormat::Scene ? UpAxis::PosY : UpAxis::Unknown);
    }
}

#ifdef QUARVEL_RENDER_TOOL
TEST(ForeignCorpus, RenderToolInfoPrintsTheManifestCounts)
{
    const auto dir = ForeignCorpusDir();
    if (!std::filesystem::exists(dir / "manifest.tsv"))
        GTEST_SKIP() << "no foreign corpus at " << dir << " (set QUARVEL_CORPUS_DIR)";
    for (const Entry& e : ReadManifest(dir / "manifest.tsv")) {
        SCOPED_TRACE(e.file);
        const std::string command =
            std::string("'") + QUARVEL_RENDER_TOOL + "' --object '" + (dir / "files" / e.file).string() + "' --info";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
        EXPECT_EQ(pclose(pipe), 0);
        ASSERT_TRUE(got);
        long vertices = -1, faces = -1;
        ASSERT_EQ(std::sscanf(line, "vertices %ld faces %ld", &vertices, &faces), 2) << line;
        EXPECT_EQ(vertices, e.positions);
        EXPECT_EQ(faces, e.triangles);
    }
}
#endif

// The old corpus keeps its readers: no 3DS or ASC file there is taken for a
// foreign format.
TEST(ForeignCorpus, ThreeDsAndAscFilesKeepTheirReaders)
{
    const char* env = std::getenv("QUARVEL_CORPUS_DIR");
    const std::filesystem::path dir = env && *env ? std::filesystem::path(env) : std::filesystem::path(QUARVEL_CORPUS_DIR);
    if (!std::filesystem::exists(dir / "manifest.tsv"))
        GTEST_SKIP() << "no corpus at " << dir << " (set QUARVEL_CORPUS_DIR)";
    int seen = 0;
    for (const char* kind : {"3ds", "asc"}) {
        if (!std::filesystem::exists(dir / kind))
            continue;
        for (const auto& f : std::filesystem::directory_iterator(dir / kind)) {
            std::vector<uint8_t> image;
            ASSERT_TRUE(ReadWholeFile(f.path().string().c_str(), image));
            ForeignFormat format;
            EXPECT_EQ(KindOfImage(image, f.path().string(), format), KindOfImage(image)) << f.path();
            ++seen;
        }
    }
    EXPECT_GT(seen, 0);
}

} // namespace

// Key X: RAW textures.
#include "io/raw_texture.h"
#include "shell/commands.h"
#include "test_io_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> RawBytes(size_t size)
{
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(i * 7 + i / 1536);
    return b;
}

TEST(RawTexture, SizeRuleAndByteOrder)
{
    TempFolder dir("raw");
    auto exact = RawBytes(kRawTextureBytes);
    exact[0] = 10;
    exact[1] = 20;
    exact[2] = 30;
    auto big = RawBytes(1 << 20);
    big[kRawTextureBytes - 3] = 0xAB;
    big[kRawTextureBytes - 1] = 0xCD;
    const std::string exactPath = dir.Write("exact.raw", exact);
    const std::string bigPath = dir.Write("big.raw", big);
    const std::string shortPath = dir.Write("short.raw", RawBytes(kRawTextureBytes - 1));

    auto t = MakeTestProgram();
    Program& p = **t;
    std::vector<uint8_t> bumps(p.materials.BumpMap, p.materials.BumpMap + kMapTexels);
    t->script.dialogAnswers = {exactPath};
    LoadRawTexture(p);
    ASSERT_TRUE(t->script.errors.empty());
    EXPECT_EQ(p.materials.Texture[0], 0x001E140Au);     // blue 10, green 20, red 30, top 0
    EXPECT_EQ(p.materials.Texture[1], uint32_t(exact[3]) | uint32_t(exact[4]) << 8 | uint32_t(exact[5]) << 16);
    EXPECT_EQ(p.file.rawBlock.size(), kRawTextureBytes);
    EXPECT_EQ(std::memcmp(p.materials.BumpMap, bumps.data(), bumps.size()), 0);   // not rebuilt
    EXPECT_GE(t->script.invalidations, 1);

    // A longer file is taken; only the texture's bytes are read and kept.
    ASSERT_TRUE(LoadRawTextureFromPath(p, bigPath.c_str()));
    EXPECT_EQ(p.materials.Texture[kMapTexels - 1], 0x00CD0000u | uint32_t(big[kRawTextureBytes - 2]) << 8 | 0xABu);
    EXPECT_EQ(p.file.rawBlock.size(), kRawTextureBytes);

    const std::vector<uint32_t> before(p.materials.Texture, p.materials.Texture + kMapTexels);
    EXPECT_FALSE(LoadRawTextureFromPath(p, shortPath.c_str()));
    EXPECT_EQ(std::memcmp(p.materials.Texture, before.data(), before.size() * 4), 0);
    EXPECT_EQ(p.file.rawBlock.size(), kRawTextureBytes);
    ASSERT_EQ(t->script.errors.size(), 1u);
    EXPECT_EQ(t->script.errors[0], "Not an RAW 512X512 file or read error.");
    EXPECT_EQ(t->script.errorOwners[0], MessageOwner::MainWindow);

    // A file that cannot be read gives the kept block back.
    EXPECT_FALSE(LoadRawTextureFromPath(p, (dir.path / "missing.raw").c_str()));
    EXPECT_TRUE(p.file.rawBlock.empty());
    EXPECT_EQ(t->script.errors.size(), 2u);
    EXPECT_EQ(std::memcmp(p.materials.Texture, before.data(), before.size() * 4), 0);
}

TEST(RawTexture, DialogHasItsOwnPathAndFilters)
{
    auto t = MakeTestProgram();
    Program& p = **t;
    std::strcpy(p.file.objectPath, "/somewhere/object.3ds");
    std::strcpy(p.file.rawPath, "/elsewhere/last.raw");
    const std::vector<uint32_t> before(p.materials.Texture, p.materials.Texture + kMapTexels);
    LoadRawTexture(p);      // cancelled: nothing happens
    ASSERT_EQ(t->script.dialogFilters.size(), 1u);
    const auto& filters = t->script.dialogFilters[0];
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_STREQ(filters[0].name, "raw file 512X512 (*.raw)");
    EXPECT_STREQ(filters[0].pattern, "*.raw");
    EXPECT_STREQ(filters[1].name, "All files (*.*)");
    EXPECT_STREQ(filters[1].pattern, "*.*");
    EXPECT_EQ(t->script.dialogStartPaths[0], "/elsewhere/last.raw");
    EXPECT_TRUE(t->script.errors.empty());
    EXPECT_EQ(std::memcmp(p.materials.Texture, before.data(), before.size() * 4), 0);
}

} // namespace

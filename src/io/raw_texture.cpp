// RAW textures: headerless 512 x 512 files of byte triples.
#include "io/raw_texture.h"

#include "materials/maps.h"
#include "platform/files.h"
#include "shell/program.h"

#include <vector>

namespace {

constexpr FileFilter kRawFilters[] = {
    {"raw file 512X512 (*.raw)", "*.raw"},
    {"All files (*.*)", "*.*"},
};
constexpr int kRawFilterCount = int(sizeof kRawFilters / sizeof kRawFilters[0]);

static_assert(kRawTextureBytes == size_t(kMapTexels) * 3);

void ShowRawError(Program& p) { ShowError(*p.platform, kRawReadErrorText, MessageOwner::MainWindow); }

} // namespace

bool ConvertRawTexture(std::span<const uint8_t> bytes, uint32_t* texture)
{
    if (bytes.size() < kRawTextureBytes)
        return false;
    const uint8_t* b = bytes.data();
    for (size_t k = 0; k < size_t(kMapTexels); ++k, b += 3)
        texture[k] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
    return true;
}

void LoadRawTexture(Program& p)
{
    if (!OpenFileDialog(*p.platform, kRawFilters, kRawFilterCount, p.file.rawPath))
        return;
    LoadRawTextureFromPath(p, p.file.rawPath);
}

bool LoadRawTextureFromPath(Program& p, const char* path)
{
    // Only the texture's bytes are read: a larger file is accepted and the
    // rest of it left unread, however large it claims to be.
    uint64_t size = 0;
    std::vector<uint8_t> data;
    const bool sized = RegularFileSize(path, size);
    if (sized && size < kRawTextureBytes) {
        ShowRawError(p);
        return false;
    }
    if (!sized || !ReadFilePrefix(path, kRawTextureBytes, data)) {
        // A failed read gives the kept block back; the next load takes a new one.
        std::vector<uint8_t>().swap(p.file.rawBlock);
        ShowRawError(p);
        return false;
    }
    p.file.rawBlock.swap(data);
    ConvertRawTexture(p.file.rawBlock, p.materials.Texture);
    Invalidate(*p.platform);
    return true;
}

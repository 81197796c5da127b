// RAW textures: headerless 512 x 512 files of byte triples.
#include "io/raw_texture.h"

#include "base/maps.h"
#include "platform/files.h"
#include "io/file_image.h"

#include <vector>

static_assert(kRawTextureBytes == size_t(kMapTexels) * 3);

const FileFilter kRawFilters[kRawFilterCount] = {
    {"raw file 512X512 (*.raw)", "*.raw"},
    {"All files (*.*)", "*.*"},
};

bool ConvertRawTexture(std::span<const uint8_t> bytes, uint32_t* texture)
{
    if (bytes.size() < kRawTextureBytes)
        return false;
    const uint8_t* b = bytes.data();
    for (size_t k = 0; k < size_t(kMapTexels); ++k, b += 3)
        texture[k] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
    return true;
}

bool ReadRawTexture(FileState& file, const char* path, uint32_t* texture)
{
    // Only the texture's bytes are read: a larger file is accepted and the
    // rest of it left unread, however large it claims to be.
    uint64_t size = 0;
    std::vector<uint8_t> data;
    const bool sized = RegularFileSize(path, size);
    if (sized && size < kRawTextureBytes)
        return false;
    if (!sized || !ReadFilePrefix(path, kRawTextureBytes, data)) {
        // A failed read gives the kept block back; the next load takes a new one.
        std::vector<uint8_t>().swap(file.rawBlock);
        return false;
    }
    file.rawBlock.swap(data);
    ConvertRawTexture(file.rawBlock, texture);
    return true;
}

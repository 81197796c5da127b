// RAW textures (key X): 512 x 512 byte triples.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct FileState;

// 512 x 512 triples, row after row from the top; any further bytes are ignored.
inline constexpr size_t kRawTextureBytes = 512 * 512 * 3;

// The RAW dialog's filter list.
constexpr int kRawFilterCount = 2;
extern const FileFilter kRawFilters[kRawFilterCount];

// Reads `path` and converts it into `texture`, keeping the bytes in
// file.rawBlock. False, with the texture untouched, when the file cannot be
// read (the kept block is then given back) or is too short.
bool ReadRawTexture(FileState& file, const char* path, uint32_t* texture);

// Triple k becomes texel k: its bytes are the blue, green and red channels
// and the top byte is 0. False, with the texture untouched, when there are
// fewer than kRawTextureBytes bytes.
bool ConvertRawTexture(std::span<const uint8_t> bytes, uint32_t* texture);

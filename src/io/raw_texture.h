// Key X: a 512 x 512 RAW texture of byte triples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct Program;

// 512 x 512 triples, row after row from the top; any further bytes are ignored.
inline constexpr size_t kRawTextureBytes = 512 * 512 * 3;

// Dialog, read, convert into the Texture; reports failures itself.
void LoadRawTexture(Program& program);
// The same from a known path; returns whether the texture was replaced.
bool LoadRawTextureFromPath(Program& program, const char* path);

// Triple k becomes texel k: its bytes are the blue, green and red channels
// and the top byte is 0. False, with the texture untouched, when there are
// fewer than kRawTextureBytes bytes.
bool ConvertRawTexture(std::span<const uint8_t> bytes, uint32_t* texture);

// Texture images (PNG and JPEG) decoded in the import child into bounded
// RGBA8 textures.
#pragma once

#include "scene/mesh_look.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Why an image did not become a texture.
enum class TextureFault : uint8_t {
    None,
    UnknownFormat,      // neither PNG nor JPEG
    Broken,             // the decoder refused the image
    TooLarge,           // more than kMaxDecodedTexels before any halving
    OutOfMemory,
};

// A short lower-case phrase for the fault ("not a PNG or JPEG image").
const char* TextureFaultText(TextureFault fault);

// Images with more texels than this are not decoded at all: the whole image
// would have to be held before it is halved (JPEG is decoded at 1/2 .. 1/8
// scale first, so this bounds the scaled size).
constexpr int64_t kMaxDecodedTexels = int64_t(1) << 26;    // e.g. 8192 x 8192

// Decodes a PNG or JPEG image (known by its signature) into RGBA8 with
// straight alpha, sRGB-encoded as the file's values are shown, top row
// first; then halves it (HalveTexture) until both sides are at most
// `maxSide`.
TextureFault DecodeTexture(std::span<const uint8_t> bytes, int32_t maxSide, LookTexture& out);

// PNG and JPEG images made in memory for the texture tests, and the bytes
// of the glTF files that carry them.
#pragma once

#include "scene/mesh_look.h"

#include <cstdint>
#include <string>
#include <vector>

// An RGBA8 PNG of the given texels (top row first).
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<Rgba8>& texels);

// A baseline JPEG at quality 95 of the given RGB texels (alpha ignored), or
// of one grey channel with `grey`.
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<Rgba8>& texels, bool grey = false);

// `bytes` in base64, for data: URIs.
inline std::string Base64(const std::vector<uint8_t>& bytes)
{
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = uint32_t(bytes[i]) << 16 | uint32_t(i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8
                           | uint32_t(i + 2 < bytes.size() ? bytes[i + 2] : 0);
        s += k[n >> 18 & 63];
        s += k[n >> 12 & 63];
        s += i + 1 < bytes.size() ? k[n >> 6 & 63] : '=';
        s += i + 2 < bytes.size() ? k[n & 63] : '=';
    }
    return s;
}

// The bytes of `values` appended to a buffer.
template <class T>
void Append(std::vector<uint8_t>& buffer, const std::vector<T>& values)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(values.data());
    buffer.insert(buffer.end(), p, p + values.size() * sizeof(T));
}

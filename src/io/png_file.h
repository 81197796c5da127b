// The view as a PNG file, for screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes width x height pixels 0x00RRGGBB (rows top to bottom, `stride`
// pixels apart) as an 8-bit RGB PNG. False when PNG support is missing or
// the encoder fails.
bool EncodePng(const uint32_t* pixels, int width, int height, int stride, std::vector<uint8_t>& out);

// EncodePng, then the file written through a temporary and a rename, so no
// partial file is ever seen. `reason` says what failed.
bool WritePngFile(const char* path, const uint32_t* pixels, int width, int height, int stride, std::string& reason);

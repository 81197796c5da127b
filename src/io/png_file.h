// PNG files: the view for screenshots, the headless tool's pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Rgb ignores the top byte of each pixel; Rgba writes it as the alpha.
enum class PngChannels : uint8_t { Rgb, Rgba };

// Encodes width x height pixels 0xAARRGGBB (rows top to bottom, `stride`
// pixels apart) as an 8-bit PNG. False when PNG support is missing, memory
// runs out or the encoder fails.
bool EncodePng(const uint32_t* pixels, int width, int height, int stride, PngChannels channels,
               std::vector<uint8_t>& out);

// EncodePng, then the file written through a temporary and a rename, so no
// partial file is ever seen. `reason` says what failed.
bool WritePngFile(const char* path, const uint32_t* pixels, int width, int height, int stride, std::string& reason);

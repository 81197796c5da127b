// Writing the view's pixels as a picture file.
#pragma once

#include <cstdint>
#include <string>

enum class ImageFormat { Png, Ppm, Unknown };

// By the extension, ignoring case: ".png" or ".ppm".
ImageFormat ImageFormatFor(const std::string& path);

// Writes W x H pixels 0x00RRGGBB (bytes blue, green, red, unused) as 8-bit
// RGB, through a temporary file renamed into place, so a failed write leaves
// no partial file. Returns false with `error` set on failure.
bool WriteImage(const std::string& path, ImageFormat format, const uint32_t* pixels, int width, int height,
                std::string& error);

// Writing the view's pixels as a picture file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class ImageFormat { Png, Ppm, Unknown };

// By the extension, ignoring case: ".png" or ".ppm".
ImageFormat ImageFormatFor(const std::string& path);

// Writes `size` bytes as the file `path`: into a fresh temporary beside it
// (O_EXCL under a name not used before, so no planted link or file is ever
// opened), renamed into place, so a reader never sees a partial file and a
// failure leaves none. Not flushed to the disk: a batch of thumbnails would
// wait on every flush. A path that exists as anything but a regular file or
// a link (a device, a FIFO, a folder) is refused, since the rename would put
// the picture in its place. Returns false with `error` set on failure.
bool WriteFileWhole(const std::string& path, const void* data, size_t size, std::string& error);

// Writes W x H pixels 0x00RRGGBB (bytes blue, green, red, unused) as 8-bit
// RGB through WriteFileWhole. Returns false with `error` set on failure.
bool WriteImage(const std::string& path, ImageFormat format, const uint32_t* pixels, int width, int height,
                std::string& error);

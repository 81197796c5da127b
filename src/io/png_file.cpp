// PNG encoding of the view with libpng, written all or nothing.
#include "io/png_file.h"

#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <new>

#if QUARVEL_HAVE_PNG
#include <png.h>
#endif

namespace {

#if QUARVEL_HAVE_PNG
// libpng calls this for each piece of the encoded stream; the io pointer is the vector that
// EncodePng registered with png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");     // no exception crosses libpng
    }
}

// The output is a vector in memory, so there is nothing to flush.
void NoFlush(png_structp) {}
#endif

} // namespace

bool EncodePng(const uint32_t* pixels, int width, int height, int stride, PngChannels channels,
               std::vector<uint8_t>& out)
{
#if QUARVEL_HAVE_PNG
    if (width <= 0 || height <= 0 || stride < width)
        return false;
    const bool alpha = channels == PngChannels::Rgba;
    const size_t bpp = alpha ? 4 : 3;
    try {
        const size_t rowBytes = size_t(width) * bpp;
        std::vector<uint8_t> packed(rowBytes * size_t(height));
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = pixels + size_t(y) * size_t(stride);
            uint8_t* o = packed.data() + size_t(y) * rowBytes;
            for (int x = 0; x < width; ++x) {
                *o++ = uint8_t(row[x] >> 16);
                *o++ = uint8_t(row[x] >> 8);
                *o++ = uint8_t(row[x]);
                if (alpha)
                    *o++ = uint8_t(row[x] >> 24);
            }
        }
        std::vector<png_bytep> rows(static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            rows[size_t(y)] = packed.data() + size_t(y) * rowBytes;
        std::vector<uint8_t> encoded;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (!png)
            return false;
        png_infop info = png_create_info_struct(png);
        if (!info) {
            png_destroy_write_struct(&png, nullptr);
            return false;
        }
        // libpng reports its failures by a long jump back here; nothing
        // with a destructor is created between this point and the calls.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            return false;
        }
        png_set_write_fn(png, &encoded, AppendToVector, NoFlush);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                     alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // One cheap filter and fast deflate: libpng's default tries all five
        // filters on every row at level 6, which costs a thumbnail four times
        // its drawing for files about an eighth smaller.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(png, 1);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        out.swap(encoded);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
#else
    (void)pixels, (void)width, (void)height, (void)stride, (void)channels, (void)out;
    return false;
#endif
}

bool WritePngFile(const char* path, const uint32_t* pixels, int width, int height, int stride, std::string& reason)
{
    std::vector<uint8_t> encoded;
    if (!EncodePng(pixels, width, height, stride, PngChannels::Rgb, encoded)) {
#if QUARVEL_HAVE_PNG
        reason = "the picture could not be encoded";
#else
        reason = "this build has no PNG support";
#endif
        return false;
    }
    WriteFailure failure;
    if (!WriteFileReplacing(path, encoded.data(), encoded.size(), &failure)) {
        reason = failure.error ? std::strerror(failure.error) : "not a regular file";
        return false;
    }
    return true;
}

// PNG (libpng) and binary PPM output of the view.
#include "image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if QUARVEL_HAVE_PNG
#include <png.h>
#endif

namespace {

// Red, green, blue from bytes 2, 1, 0 of each pixel.
std::vector<uint8_t> RgbRows(const uint32_t* pixels, int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
        const uint32_t p = pixels[i];
        rgb[3 * i + 0] = uint8_t(p >> 16);
        rgb[3 * i + 1] = uint8_t(p >> 8);
        rgb[3 * i + 2] = uint8_t(p);
    }
    return rgb;
}

bool WritePpm(std::FILE* f, const std::vector<uint8_t>& rgb, int width, int height)
{
    return std::fprintf(f, "P6\n%d %d\n255\n", width, height) > 0
           && std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
}

#if QUARVEL_HAVE_PNG
bool WritePng(std::FILE* f, const std::vector<uint8_t>& rgb, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(rgb.data() + size_t(y) * size_t(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
#endif

} // namespace

ImageFormat ImageFormatFor(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return ImageFormat::Unknown;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "png")
        return ImageFormat::Png;
    if (ext == "ppm")
        return ImageFormat::Ppm;
    return ImageFormat::Unknown;
}

bool WriteImage(const std::string& path, ImageFormat format, const uint32_t* pixels, int width, int height,
                std::string& error)
{
#if !QUARVEL_HAVE_PNG
    if (format == ImageFormat::Png) {
        error = "this build has no PNG support (libpng was not found); write a .ppm instead";
        return false;
    }
#endif
    const std::vector<uint8_t> rgb = RgbRows(pixels, width, height);
    const std::string temporary = path + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    bool ok = false;
    if (format == ImageFormat::Ppm)
        ok = WritePpm(f, rgb, width, height);
#if QUARVEL_HAVE_PNG
    else if (format == ImageFormat::Png)
        ok = WritePng(f, rgb, width, height);
#endif
    ok = (std::fclose(f) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    if (!ok) {
        error = "cannot write " + path;
        std::remove(temporary.c_str());
    }
    return ok;
}

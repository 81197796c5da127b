// PNG through libpng's simplified reader, JPEG through libjpeg(-turbo), both
// from memory; then the halvings that keep a texture within its bounds.
#include "parsers/texture_decode.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>

namespace {

bool IsPng(std::span<const uint8_t> b)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= 8 && std::memcmp(b.data(), kSignature, 8) == 0;
}

bool IsJpeg(std::span<const uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

TextureFault DecodePng(std::span<const uint8_t> bytes, LookTexture& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return TextureFault::Broken;
    if (image.width < 1 || image.height < 1 || int64_t(image.width) * image.height > kMaxDecodedTexels) {
        png_image_free(&image);
        return image.width < 1 || image.height < 1 ? TextureFault::Broken : TextureFault::TooLarge;
    }
    // 8-bit sRGB RGBA, whatever the file's depth, palette or gamma.
    image.format = PNG_FORMAT_RGBA;
    try {
        out.texels.assign(size_t(image.width) * image.height, Rgba8{});
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return TextureFault::OutOfMemory;
    }
    if (!png_image_finish_read(&image, nullptr, out.texels.data(), 0, nullptr)) {
        png_image_free(&image);
        out.texels.clear();
        return TextureFault::Broken;
    }
    out.width = int32_t(image.width);
    out.height = int32_t(image.height);
    return TextureFault::None;
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void LeaveJpeg(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1);
}

void QuietJpeg(j_common_ptr, int) {}

// Everything that lives across the setjmp is made before it, in this frame,
// so a jump back skips no destructor.
TextureFault DecodeJpeg(std::span<const uint8_t> bytes, int32_t maxSide, LookTexture& out)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = LeaveJpeg;
    error.manager.emit_message = QuietJpeg;
    std::vector<uint8_t*> rows;
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        out.texels.clear();
        return TextureFault::Broken;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return TextureFault::Broken;
    }
    // Scaled decoding gives the halvings for free, up to 1/8.
    info.scale_num = 1;
    info.scale_denom = 1;
    while (info.scale_denom < 8
           && (info.image_width > JDIMENSION(maxSide) * info.scale_denom
               || info.image_height > JDIMENSION(maxSide) * info.scale_denom))
        info.scale_denom *= 2;
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return TextureFault::Broken;      // no faithful conversion without a colour profile
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(&info);
    const int64_t w = info.output_width, h = info.output_height;
    if (w < 1 || h < 1 || w * h > kMaxDecodedTexels) {
        jpeg_destroy_decompress(&info);
        return w < 1 || h < 1 ? TextureFault::Broken : TextureFault::TooLarge;
    }
    try {
        out.texels.assign(size_t(w * h), Rgba8{});
        rows.resize(size_t(h));
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&info);
        out.texels.clear();
        return TextureFault::OutOfMemory;
    }
    for (int64_t y = 0; y < h; ++y)
        rows[size_t(y)] = reinterpret_cast<uint8_t*>(out.texels.data() + y * w);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        const JDIMENSION at = info.output_scanline;
        if (jpeg_read_scanlines(&info, rows.data() + at, info.output_height - at) == 0)
            break;      // a truncated file: the rest stays black, as viewers show it
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.width = int32_t(w);
    out.height = int32_t(h);
    return TextureFault::None;
}

} // namespace

const char* TextureFaultText(TextureFault fault)
{
    switch (fault) {
    case TextureFault::None: return "";
    case TextureFault::UnknownFormat: return "not a PNG or JPEG image";
    case TextureFault::Broken: return "the image cannot be decoded";
    case TextureFault::TooLarge: return "the image is larger than 8192 x 8192";
    case TextureFault::OutOfMemory: return "no memory for the image";
    }
    return "";
}

TextureFault DecodeTexture(std::span<const uint8_t> bytes, int32_t maxSide, LookTexture& out)
{
    out = LookTexture{};
    TextureFault fault = TextureFault::UnknownFormat;
    if (IsPng(bytes))
        fault = DecodePng(bytes, out);
    else if (IsJpeg(bytes))
        fault = DecodeJpeg(bytes, maxSide, out);
    if (fault != TextureFault::None)
        return fault;
    try {
        while (out.width > maxSide || out.height > maxSide)
            out = HalveTexture(out);
    } catch (const std::bad_alloc&) {
        out = LookTexture{};
        return TextureFault::OutOfMemory;
    }
    return TextureFault::None;
}

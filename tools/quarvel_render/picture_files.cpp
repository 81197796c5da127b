// PNG, APNG and animated WebP encoding of the job's pictures.
#include "picture_files.h"

#include "io/png_file.h"
#include "platform/files.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

namespace {

// The largest PNG a picture of kMaxPictureSide squared can be, with room.
constexpr uint64_t kMaxReferenceBytes = uint64_t(1) << 30;

uint8_t Red(uint32_t p) { return uint8_t(p >> 16); }
uint8_t Green(uint32_t p) { return uint8_t(p >> 8); }
uint8_t Blue(uint32_t p) { return uint8_t(p); }
uint8_t Alpha(uint32_t p) { return uint8_t(p >> 24); }

// Bytes R, G, B (, A) per pixel, rows top to bottom.
std::vector<uint8_t> PackedRows(const Picture& picture)
{
    // The channel count has to agree with the colour type the encoders put in the header. For
    // animated PNG that comes from job.transparent, the same flag CapturePicture copies into
    // alpha.
    const size_t channels = picture.alpha ? 4 : 3;
    std::vector<uint8_t> bytes(picture.pixels.size() * channels);
    uint8_t* out = bytes.data();
    for (uint32_t p : picture.pixels) {
        *out++ = Red(p);
        *out++ = Green(p);
        *out++ = Blue(p);
        if (picture.alpha)
            *out++ = Alpha(p);
    }
    return bytes;
}

// libpng hands over its output in pieces, and each is appended to the vector registered with
// png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// Given in place of a null pointer, for which libpng would use its own flush and treat the vector
// as a FILE.
void NoFlush(png_structp) {}

// A libpng writer into a vector; releases itself.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Each step runs only if the one before succeeded, and ok() tells the caller whether all did.
    // The vector is kept by address, so it must outlive the writer.
    explicit PngWriter(std::vector<uint8_t>& bytes)
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (png)
            info = png_create_info_struct(png);
        if (info)
            png_set_write_fn(png, &bytes, AppendToVector, NoFlush);
    }
    ~PngWriter()
    {
        // The info struct may be missing when only the first creation succeeded, so its address is
        // passed only if it exists.
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    bool ok() const { return png && info; }
};

// Through a temporary renamed into place: a reader never sees a partial
// file and a failure leaves none.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    WriteFailure failure;
    if (WriteFileReplacing(path.c_str(), bytes.data(), bytes.size(), &failure, LinkAtTarget::WriteThrough))
        return true;
    switch (failure.step) {
    case WriteStep::NotRegular: error = "cannot write " + path + ": not a regular file"; break;
    case WriteStep::Temporary:
        error = "cannot create a file beside " + path + ": " + std::strerror(failure.error);
        break;
    case WriteStep::Done:
    case WriteStep::Contents: error = "cannot write " + path + ": " + std::strerror(failure.error); break;
    }
    return false;
}

// Binary PPM: the header, then red, green, blue from bytes 2, 1, 0 of each pixel.
std::vector<uint8_t> EncodePpm(const uint32_t* pixels, int width, int height)
{
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.reserve(header.size() + size_t(width) * size_t(height) * 3);
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
        bytes.push_back(uint8_t(pixels[i] >> 16));
        bytes.push_back(uint8_t(pixels[i] >> 8));
        bytes.push_back(uint8_t(pixels[i]));
    }
    return bytes;
}

void PutU32(std::vector<uint8_t>& b, uint32_t v)
{
    // PNG stores integers high byte first: 0x01020304 is appended as 1, 2, 3, 4.
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}
void PutU16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// The frame delay as a fraction with 16-bit terms: 1/fps for whole rates,
// else the finest of 1/1000 .. 1 s that fits.
void DelayFraction(double fps, uint16_t& numerator, uint16_t& denominator)
{
    // 25 frames per second become 1/25, exact, where the loop below would have to round some whole
    // rates: 30 would end as 33/1000.
    if (fps == std::floor(fps) && fps <= 65535) {
        numerator = 1;
        denominator = uint16_t(fps);
        return;
    }
    // 29.97 gives 1000 / 29.97 = 33.4, so 33/1000. At 0.01 the first try is 100000, too large for
    // 16 bits, and the second gives 10000/100, the full 100 seconds.
    for (uint32_t den : {1000u, 100u, 10u, 1u}) {
        const double num = std::round(double(den) / fps);
        if (num <= 65535) {
            // At least 1, so a very high rate can't round down to a delay of zero.
            numerator = uint16_t(std::max(1.0, num));
            denominator = uint16_t(den);
            return;
        }
    }
    // Reached only when even whole seconds don't fit in 16 bits; the longest delay that can be
    // written is used.
    numerator = 65535;
    denominator = 1;
}

// Paeth-filtered rows (filter type 4 on every row), deflated with zlib.
bool DeflateFrame(const Picture& frame, std::vector<uint8_t>& compressed)
{
    const std::vector<uint8_t> packed = PackedRows(frame);
    const size_t bpp = frame.alpha ? 4 : 3;
    const size_t stride = size_t(frame.width) * bpp;
    // Each row is one byte longer than its pixels, for the filter type in front.
    std::vector<uint8_t> filtered((stride + 1) * size_t(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* row = packed.data() + size_t(y) * stride;
        const uint8_t* up = y > 0 ? row - stride : nullptr;
        uint8_t* out = filtered.data() + size_t(y) * (stride + 1);
        *out++ = 4;
        for (size_t i = 0; i < stride; ++i) {
            // a, b and c are the bytes to the left, above and above left, taken from the same
            // channel one pixel away and as 0 outside the picture. They come from the unfiltered
            // rows, because a decoder has those values restored by the time it needs them.
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= bpp ? up[i - bpp] : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // On a tie the order is left, above, above left, and a decoder must make the same
            // choice. With a = 100, b = 110 and c = 105, p is 105 and the distances are 5, 5 and
            // 0, so c is taken; a byte of 107 is stored as 2.
            const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            // The difference wraps modulo 256, so 10 - 20 is stored as 246, and the decoder's
            // addition wraps back to 10.
            out[i] = uint8_t(row[i] - predictor);
        }
    }
    // compressBound gives the worst case, so the buffer is large enough before compression starts.
    // compress2 then replaces size with the length really used, to which the vector is cut.
    uLongf size = compressBound(uLong(filtered.size()));
    compressed.resize(size);
    if (compress2(compressed.data(), &size, filtered.data(), uLong(filtered.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    compressed.resize(size);
    return true;
}

// Animated PNG: IHDR, acTL, then per frame an fcTL and its data (IDAT for
// the first, so plain viewers show it; fdAT after), IEND. Chunks go through
// libpng's chunk writer, which adds lengths and CRCs.
class ApngWriter : public AnimationWriter {
public:
    ApngWriter(const std::string& path, int width, int height, int frames, const RenderJob& job)
        : path_(path), width_(width), height_(height), frames_(frames), alpha_(job.transparent)
    {
        DelayFraction(job.fps, delayNumerator_, delayDenominator_);
    }
    bool Add(const Picture& frame, std::string& error) override
    {
        std::vector<uint8_t> data;
        if (!DeflateFrame(frame, data)) {
            error = "cannot compress a frame of " + path_;
            return false;
        }
        compressed_.push_back(std::move(data));
        return true;
    }
    bool Finish(std::string& error) override
    {
        std::vector<uint8_t> bytes;
        if (!Assemble(bytes)) {
            error = "cannot encode " + path_;
            return false;
        }
        return WriteWholeFile(path_, bytes, error);
    }

private:
    bool Assemble(std::vector<uint8_t>& bytes)
    {
        PngWriter w(bytes);
        if (!w.ok())
            return false;
        // libpng reports an error by jumping back to this point, where setjmp then returns
        // non-zero; the return lets the writer's destructor release the libpng structs.
        if (setjmp(png_jmpbuf(w.png)))
            return false;
        png_set_IHDR(w.png, w.info, png_uint_32(width_), png_uint_32(height_), 8,
                     alpha_ ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Writes the signature and IHDR. acTL has to come after these and before the first IDAT.
        png_write_info(w.png, w.info);
        std::vector<uint8_t> chunk;
        PutU32(chunk, uint32_t(frames_));
        PutU32(chunk, 0);       // loop for ever
        png_write_chunk(w.png, reinterpret_cast<png_const_bytep>("acTL"), chunk.data(), chunk.size());
        // One counter runs through the fcTL and fdAT chunks together, while IDAT carries no
        // number. Three frames give fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
        uint32_t sequence = 0;
        for (size_t k = 0; k < compressed_.size(); ++k) {
            chunk.clear();
            PutU32(chunk, sequence++);
            PutU32(chunk, uint32_t(width_));
            PutU32(chunk, uint32_t(height_));
            // The two zeros are the x and y offset: each frame covers the whole canvas.
            PutU32(chunk, 0);
            PutU32(chunk, 0);
            PutU16(chunk, delayNumerator_);
            PutU16(chunk, delayDenominator_);
            // Nothing needs clearing between frames, because source blending replaces every pixel
            // with its alpha, and transparent pixels so wipe out what the last frame showed there.
            chunk.push_back(0);     // dispose: none
            chunk.push_back(0);     // blend: source
            png_write_chunk(w.png, reinterpret_cast<png_const_bytep>("fcTL"), chunk.data(), chunk.size());
            const std::vector<uint8_t>& data = compressed_[k];
            if (k == 0) {
                png_write_chunk(w.png, reinterpret_cast<png_const_bytep>("IDAT"), data.data(), data.size());
                continue;
            }
            chunk.clear();
            // After its sequence number an fdAT chunk holds the same kind of zlib stream as IDAT.
            PutU32(chunk, sequence++);
            chunk.insert(chunk.end(), data.begin(), data.end());
            png_write_chunk(w.png, reinterpret_cast<png_const_bytep>("fdAT"), chunk.data(), chunk.size());
        }
        // Written by hand because png_write_end raises an error when libpng hasn't written the
        // image data through its own row functions.
        png_write_chunk(w.png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
        return true;
    }

    std::string path_;
    int width_, height_, frames_;
    bool alpha_;
    uint16_t delayNumerator_ = 1, delayDenominator_ = 25;
    std::vector<std::vector<uint8_t>> compressed_;
};

constexpr int kLosslessLevel = 0;

// Lossless (keeping the colour under transparent pixels) unless a quality
// 0..100 is given.
bool WebPConfigFor(int quality, WebPConfig& config)
{
    if (!WebPConfigInit(&config))
        return false;
    if (quality < 0) {
        // Lossless at the lowest effort: level 1 saves a fifth of the size at
        // three and a half times the time.
        WebPConfigLosslessPreset(&config, kLosslessLevel);
        config.exact = 1;
    } else {
        config.lossless = 0;
        config.quality = float(quality);
        config.method = 2;
    }
    return WebPValidateConfig(&config) != 0;
}

// A WebP picture of width x height pixels 0xAARRGGBB (opaque without alpha).
bool FillWebPPicture(const uint32_t* pixels, int width, int height, bool alpha, WebPPicture& picture)
{
    if (!WebPPictureInit(&picture))
        return false;
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    if (!WebPPictureAlloc(&picture))
        return false;
    const uint32_t opaque = alpha ? 0 : 0xFF000000u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.argb[size_t(y) * size_t(picture.argb_stride) + size_t(x)]
                = pixels[size_t(y) * size_t(width) + size_t(x)] | opaque;
    return true;
}

// One still WebP in memory.
bool EncodeWebP(const uint32_t* pixels, int width, int height, bool alpha, int quality, std::vector<uint8_t>& bytes)
{
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigFor(quality, config) || !FillWebPPicture(pixels, width, height, alpha, picture))
        return false;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    if (ok)
        bytes.assign(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    return ok;
}

// Animated WebP through WebPAnimEncoder: lossless unless a quality is given.
class WebPWriter : public AnimationWriter {
public:
    WebPWriter(const std::string& path, int width, int height, const RenderJob& job)
        : path_(path), width_(width), height_(height), fps_(job.fps)
    {
        WebPAnimEncoderOptions options;
        if (WebPAnimEncoderOptionsInit(&options)) {
            options.anim_params.loop_count = 0;
            options.allow_mixed = 0;
            encoder_ = WebPAnimEncoderNew(width, height, &options);
        }
        configOk_ = WebPConfigFor(job.webpQuality, config_);
    }
    ~WebPWriter() override
    {
        if (encoder_)
            WebPAnimEncoderDelete(encoder_);
    }
    bool ready() const { return encoder_ && configOk_; }

    bool Add(const Picture& frame, std::string& error) override
    {
        WebPPicture picture;
        if (!FillWebPPicture(frame.pixels.data(), width_, height_, frame.alpha, picture)) {
            error = "cannot start a WebP frame of " + path_;
            return false;
        }
        const int timestamp = int(std::lround(double(added_) * 1000.0 / fps_));
        const bool ok = WebPAnimEncoderAdd(encoder_, &picture, timestamp, &config_) != 0;
        WebPPictureFree(&picture);
        if (!ok) {
            error = "cannot encode " + path_ + " as WebP: " + WebPAnimEncoderGetError(encoder_);
            return false;
        }
        ++added_;
        return true;
    }
    bool Finish(std::string& error) override
    {
        const int end = int(std::lround(double(added_) * 1000.0 / fps_));
        WebPData data;
        WebPDataInit(&data);
        if (!WebPAnimEncoderAdd(encoder_, nullptr, end, nullptr) || !WebPAnimEncoderAssemble(encoder_, &data)) {
            error = "cannot encode " + path_ + " as WebP: " + WebPAnimEncoderGetError(encoder_);
            WebPDataClear(&data);
            return false;
        }
        const std::vector<uint8_t> bytes(data.bytes, data.bytes + data.size);
        WebPDataClear(&data);
        return WriteWholeFile(path_, bytes, error);
    }

private:
    std::string path_;
    int width_, height_;
    double fps_;
    WebPAnimEncoder* encoder_ = nullptr;
    WebPConfig config_{};
    bool configOk_ = false;
    int added_ = 0;
};

} // namespace

bool EncodePixels(const std::string& path, OutputKind kind, const uint32_t* pixels, int width, int height, bool alpha,
                  int webpQuality, std::vector<uint8_t>& bytes, std::string& error)
{
    const bool toStandardOutput = IsStandardOutput(path);
    const std::string named = toStandardOutput ? "standard output" : path;
    switch (kind) {
    case OutputKind::Ppm:
        if (alpha) {
            error = "cannot write " + named + ": a PPM has no alpha";
            return false;
        }
        bytes = EncodePpm(pixels, width, height);
        break;
    case OutputKind::WebP:
        if (!EncodeWebP(pixels, width, height, alpha, webpQuality, bytes)) {
            error = "cannot encode " + named + " as WebP";
            return false;
        }
        break;
    case OutputKind::Png:
    case OutputKind::Apng:
    case OutputKind::None:
        if (!EncodePng(pixels, width, height, width, alpha ? PngChannels::Rgba : PngChannels::Rgb, bytes)) {
            error = !toStandardOutput && !alpha ? "cannot write " + path : "cannot encode " + named + " as a PNG";
            return false;
        }
        break;
    }
    return true;
}

bool WriteEncoded(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    if (IsStandardOutput(path)) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
            error = "cannot write the picture to standard output";
            return false;
        }
        return true;
    }
    return WriteWholeFile(path, bytes, error);
}

bool WritePixels(const std::string& path, OutputKind kind, const uint32_t* pixels, int width, int height,
                 bool alpha, int webpQuality, std::string& error)
{
    std::vector<uint8_t> bytes;
    return EncodePixels(path, kind, pixels, width, height, alpha, webpQuality, bytes, error)
           && WriteEncoded(path, bytes, error);
}

bool WritePicture(const std::string& path, OutputKind kind, const Picture& picture, int webpQuality,
                  std::string& error)
{
    return WritePixels(path, kind, picture.pixels.data(), picture.width, picture.height, picture.alpha, webpQuality,
                       error);
}

// The result is assigned only after the last step that can fail, so on false the caller's picture
// is unchanged.
bool ReadPng(const std::string& path, Picture& picture, std::string& error)
{
    // Read whole first, from a regular file only: a FIFO or a device given as
    // the reference would otherwise hold the run or be read without end.
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
    bool memoryFailed = false;
    if (!RegularFileSize(path.c_str(), size)) {
        error = "cannot read " + path + " as a PNG: not a regular file that can be read";
        return false;
    }
    // Checked on the reported size, before any memory is taken for the contents.
    if (size > kMaxReferenceBytes) {
        error = path + " is larger than any picture this tool writes";
        return false;
    }
    if (!ReadWholeFile(path.c_str(), bytes, &memoryFailed)) {
        error = "cannot read " + path + (memoryFailed ? ": out of memory" : "");
        return false;
    }
    // The simplified libpng reader needs the struct zeroed and its version set before the first
    // call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = "cannot read " + path + " as a PNG: " + image.message;
        return false;
    }
    // Set after the header is read, because that call stores the file's own format here. libpng
    // converts to the format asked for, and a file without alpha gets 255 in the top byte.
    image.format = PNG_FORMAT_BGRA;     // bytes B, G, R, A: 0xAARRGGBB words on this machine
    // The sides come from the file's header, and a small file can declare huge ones, so they are
    // tested before the pixels are allocated. The read has begun but won't be finished, so the
    // image is freed here.
    if (image.width > uint32_t(kMaxPictureSide) || image.height > uint32_t(kMaxPictureSide)) {
        png_image_free(&image);
        error = path + " is larger than any picture this tool writes";
        return false;
    }
    std::vector<uint32_t> pixels(size_t(image.width) * size_t(image.height));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = "cannot read " + path + " as a PNG: " + image.message;
        png_image_free(&image);
        return false;
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    picture.pixels = std::move(pixels);
    return true;
}

std::unique_ptr<AnimationWriter> MakeAnimationWriter(const std::string& path, OutputKind kind, int width, int height,
                                                     int frames, const RenderJob& job, std::string& error)
{
    if (kind == OutputKind::Apng)
        return std::make_unique<ApngWriter>(path, width, height, frames, job);
    auto webp = std::make_unique<WebPWriter>(path, width, height, job);
    if (!webp->ready()) {
        error = "cannot start the WebP encoder for " + path;
        return nullptr;
    }
    return webp;
}

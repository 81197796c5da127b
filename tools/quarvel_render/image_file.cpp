// PNG (libpng, through io/png_file) and binary PPM output of the view, and
// the whole-file writes every picture of the tool goes through.
#include "image_file.h"

#include "io/png_file.h"
#include "platform/files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// How many temporary names are tried before WriteFileWhole gives up.
constexpr int kTemporaryAttempts = 16;

// Red, green, blue from bytes 2, 1, 0 of each pixel.
std::vector<uint8_t> RgbRows(const uint32_t* pixels, int width, int height)
{
    // The factors are widened first, so the product is not computed in int.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
        const uint32_t p = pixels[i];
        // 0x00102030 becomes 10, 20, 30 in hex; the top byte is dropped.
        rgb[3 * i + 0] = uint8_t(p >> 16);
        rgb[3 * i + 1] = uint8_t(p >> 8);
        rgb[3 * i + 2] = uint8_t(p);
    }
    return rgb;
}

void EncodePpm(const std::vector<uint8_t>& rgb, int width, int height, std::vector<uint8_t>& bytes)
{
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    bytes.assign(header.begin(), header.end());
    bytes.insert(bytes.end(), rgb.begin(), rgb.end());
}

// write may accept only part of the data, so the loop goes on from where it stopped and retries
// after a signal. On false, errno holds the reason.
bool WriteAll(int fd, const uint8_t* p, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so the caller's message would otherwise name a
            // stale error.
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

ImageFormat ImageFormatFor(const std::string& path)
{
    const size_t dot = path.rfind('.');
    // Everything after the last dot counts, even across a slash: "a.b/view" yields "b/view" and is
    // Unknown.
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

bool WriteFileWhole(const std::string& path, const void* data, size_t size, std::string& error)
{
    struct stat st;
    // lstat looks at a link itself and not at its target. A link is accepted because the rename
    // below replaces the link and leaves its target alone. A path that does not exist passes as
    // well.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        error = "cannot write " + path + ": not a regular file";
        return false;
    }
    const uint64_t seed = uint64_t(::getpid()) << 40
                          ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryAttempts && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(path.c_str(), seed, attempt);
        if (temporary.empty()) {
            errno = ENAMETOOLONG;
            break;
        }
        // O_EXCL refuses every existing name, links included: nothing planted is opened.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name already taken is worth another attempt.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = "cannot create a file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size);
    // errno is saved at once, since close and unlink may change it.
    int failure = ok ? 0 : errno;
    // close can report a write error that was delayed until then, so it counts as a failure, but
    // an earlier reason is kept.
    if (::close(fd) != 0 && ok) {
        failure = errno;
        ok = false;
    }
    // The rename comes last and swaps the file in one step, so a reader finds the old content or
    // the complete new one.
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        error = "cannot write " + path + ": " + std::strerror(failure);
    }
    return ok;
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
    std::vector<uint8_t> bytes;
    bool encoded = false;
    if (format == ImageFormat::Ppm) {
        EncodePpm(RgbRows(pixels, width, height), width, height, bytes);
        encoded = true;
    }
#if QUARVEL_HAVE_PNG
    else if (format == ImageFormat::Png)
        encoded = EncodePng(pixels, width, height, width, bytes);
#endif
    // An Unknown format matches no branch and ends here, before any file is touched.
    if (!encoded) {
        error = "cannot write " + path;
        return false;
    }
    return WriteFileWhole(path, bytes.data(), bytes.size(), error);
}

// Whole-file reads and temporary-then-rename writes.
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names tried before giving up with EEXIST: each is a fresh random draw, so
// running out means someone is filling the folder on purpose.
constexpr int kTemporaryAttempts = 100;
// The target's name is cut to this many bytes in the temporary's name, so the
// suffix always fits a file name of 255 bytes.
constexpr size_t kTemporaryStemBytes = 200;
constexpr int kTemporaryRandomChars = 8;

uint64_t MixBits(uint64_t x)
{
    // splitmix64's finaliser: every seed and attempt gives an unrelated name.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t FreshSeed()
{
    uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == ssize_t(sizeof seed))
        return seed;
    // No entropy yet (early boot): the names stay unique through O_EXCL anyway.
    return uint64_t(getpid()) << 32 ^ uint64_t(reinterpret_cast<uintptr_t>(&seed));
}

bool WriteAll(int fd, const uint8_t* p, size_t size, int& error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = EIO;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself durable; a folder that cannot be synced (some
// file systems refuse) does not undo a write that already replaced the file.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> data;
    try {
        data.resize(size_t(size));
    } catch (...) {
        std::fclose(f);
        return false;
    }
    const size_t got = size ? std::fread(data.data(), 1, data.size(), f) : 0;
    const bool ok = got == data.size() && std::ferror(f) == 0;
    std::fclose(f);
    if (!ok)
        return false;
    bytes.swap(data);
    return true;
}

bool ReadFilePrefix(const char* path, size_t count, std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> data;
    try {
        data.resize(count);
    } catch (...) {
        std::fclose(f);
        return false;
    }
    const size_t got = count ? std::fread(data.data(), 1, count, f) : 0;
    const bool ok = got == count && std::ferror(f) == 0;
    std::fclose(f);
    if (!ok)
        return false;
    bytes.swap(data);
    return true;
}

bool RegularFileSize(const char* path, uint64_t& size)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    const auto s = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    size = uint64_t(s);
    return true;
}

std::string TemporaryNameFor(const char* path, uint64_t seed, int attempt)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string target(path);
    const size_t slash = target.rfind('/');
    const size_t stemStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = target.substr(0, stemStart) + target.substr(stemStart, kTemporaryStemBytes) + ".";
    uint64_t bits = MixBits(seed ^ MixBits(uint64_t(attempt)));
    for (int i = 0; i < kTemporaryRandomChars; ++i, bits /= 62)
        name += kLetters[bits % 62];
    return name + ".tmp~";
}

bool WriteFileReplacingSeeded(const char* path, const void* data, size_t size, uint64_t seed, int* error)
{
    int failure = 0;
    bool ok = false;
    try {
        const std::string folder = FolderOf(path);
        std::string temp;
        int fd = -1;
        for (int attempt = 0; attempt < kTemporaryAttempts && fd < 0; ++attempt) {
            temp = TemporaryNameFor(path, seed, attempt);
            // O_EXCL refuses every existing name, links included, so nothing
            // planted there is ever opened; a taken name just means another draw.
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            failure = errno;
        } else {
            ok = WriteAll(fd, static_cast<const uint8_t*>(data), size, failure);
            if (ok && ::fsync(fd) != 0) {
                failure = errno;
                ok = false;
            }
            if (::close(fd) != 0 && ok) {
                failure = errno;
                ok = false;
            }
            if (ok && ::rename(temp.c_str(), path) != 0) {
                failure = errno;
                ok = false;
            }
            if (ok)
                SyncFolder(folder);
            else
                ::unlink(temp.c_str());
        }
    } catch (const std::bad_alloc&) {
        // Only the name strings allocate; the temporary does not exist yet
        // or was removed before anything else could throw.
        failure = ENOMEM;
        ok = false;
    }
    if (!ok && failure == 0)
        failure = EIO;
    if (error)
        *error = ok ? 0 : failure;
    return ok;
}

bool WriteFileReplacing(const char* path, const void* data, size_t size, int* error)
{
    return WriteFileReplacingSeeded(path, data, size, FreshSeed(), error);
}

std::string WriteFailureText(const char* path, int error)
{
    char reason[256];
    // The GNU strerror_r returns the text, perhaps not in `reason`.
    const char* text = strerror_r(error, reason, sizeof reason);
    return std::string("Cannot save ") + path + ": " + text + ".";
}

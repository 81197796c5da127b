// Whole-file reads and temporary-then-rename writes.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <string>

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
// Targets this long or longer are refused (ENAMETOOLONG): the temporary's
// name, at most 14 bytes longer than the target, must fit PATH_MAX.
constexpr size_t kLongestTarget = PATH_MAX - 16;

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

// The folder part of `path` ("." when it has none) into `out` of PATH_MAX bytes.
void FolderOf(const char* path, char* out)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        std::strcpy(out, ".");
        return;
    }
    const size_t length = slash == path ? 1 : size_t(slash - path);
    std::memcpy(out, path, length);
    out[length] = '\0';
}

// Makes the rename itself durable; a folder that cannot be synced (some
// file systems refuse) does not undo a write that already replaced the file.
void SyncFolder(const char* folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

// The temporary name for `path` into `out` of PATH_MAX bytes, without
// allocating: the target's folder and name (cut to kTemporaryStemBytes), a
// full stop, eight letters drawn from seed and attempt, ".tmp~".
void MakeTemporaryName(const char* path, uint64_t seed, int attempt, char* out)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr size_t kLetterCount = sizeof kLetters - 1;
    const char* slash = std::strrchr(path, '/');
    const size_t stemStart = slash ? size_t(slash - path) + 1 : 0;
    const size_t stemLength = std::min(std::strlen(path + stemStart), kTemporaryStemBytes);
    char* o = out;
    std::memcpy(o, path, stemStart + stemLength);
    o += stemStart + stemLength;
    *o++ = '.';
    uint64_t bits = MixBits(seed ^ MixBits(uint64_t(attempt)));
    for (int i = 0; i < kTemporaryRandomChars; ++i, bits /= kLetterCount)
        *o++ = kLetters[bits % kLetterCount];
    std::strcpy(o, ".tmp~");
}

} // namespace

namespace {

// The size of a regular file opened for reading, or false.
bool OpenRegular(const char* path, int& fd, uint64_t& size)
{
    // O_NONBLOCK: a FIFO or device must not hold the open until someone writes;
    // it is refused below, and reads of a regular file ignore the flag.
    fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return false;
    }
    size = uint64_t(st.st_size);
    return true;
}

bool ReadAll(int fd, uint8_t* p, size_t count)
{
    while (count > 0) {
        const ssize_t n = ::read(fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= size_t(n);
    }
    return true;
}

// Reads `count` bytes from the start of the open file into `bytes`; a block
// that cannot be had sets *memoryFailed.
bool ReadInto(int fd, size_t count, std::vector<uint8_t>& bytes, bool* memoryFailed)
{
    std::vector<uint8_t> data;
    try {
        data.resize(count);
    } catch (const std::exception&) {       // bad_alloc, or length_error beyond max_size
        if (memoryFailed)
            *memoryFailed = true;
        return false;
    }
    if (!ReadAll(fd, data.data(), count))
        return false;
    bytes.swap(data);
    return true;
}

} // namespace

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, bool* memoryFailed)
{
    if (memoryFailed)
        *memoryFailed = false;
    int fd;
    uint64_t size;
    if (!OpenRegular(path, fd, size))
        return false;
    const bool ok = size <= SIZE_MAX && ReadInto(fd, size_t(size), bytes, memoryFailed);
    ::close(fd);
    return ok;
}

bool ReadFilePrefix(const char* path, size_t count, std::vector<uint8_t>& bytes, bool* memoryFailed)
{
    if (memoryFailed)
        *memoryFailed = false;
    int fd;
    uint64_t size;
    if (!OpenRegular(path, fd, size))
        return false;
    const bool ok = size >= count && ReadInto(fd, count, bytes, memoryFailed);
    ::close(fd);
    return ok;
}

bool RegularFileSize(const char* path, uint64_t& size)
{
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return false;
    size = uint64_t(st.st_size);
    return true;
}

std::string TemporaryNameFor(const char* path, uint64_t seed, int attempt)
{
    char name[PATH_MAX];
    if (std::strlen(path) >= kLongestTarget)
        return {};
    MakeTemporaryName(path, seed, attempt, name);
    return name;
}

bool WriteAll(int fd, const void* data, size_t size, int& error)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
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

namespace {

// Chains longer than this are refused as the system refuses them (ELOOP).
constexpr int kMaxLinkHops = 40;

bool Refuse(WriteFailure* failure, WriteStep step, int error)
{
    if (failure)
        *failure = {step, error};
    return false;
}

// The file a write through `path` replaces, into `out` of PATH_MAX bytes:
// `path` itself, or with WriteThrough the end of its chain of links (a
// relative link read from its own folder). False with `failure` set.
bool FinalTarget(const char* path, LinkAtTarget links, char* out, WriteFailure* failure)
{
    if (std::strlen(path) >= PATH_MAX)
        return Refuse(failure, WriteStep::Temporary, ENAMETOOLONG);
    std::strcpy(out, path);
    if (links == LinkAtTarget::Replace)
        return true;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(out, &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(out, link, sizeof link - 1);
        if (n < 0)
            return Refuse(failure, WriteStep::Temporary, errno);
        link[n] = '\0';
        char next[PATH_MAX];
        if (link[0] == '/') {
            std::strcpy(next, link);
        } else {
            FolderOf(out, next);
            const size_t folder = std::strlen(next);
            if (folder + 1 + size_t(n) >= kLongestTarget)
                return Refuse(failure, WriteStep::Temporary, ENAMETOOLONG);
            next[folder] = '/';
            std::memcpy(next + folder + 1, link, size_t(n) + 1);
        }
        if (std::strlen(next) >= kLongestTarget)
            return Refuse(failure, WriteStep::Temporary, ENAMETOOLONG);
        std::strcpy(out, next);
    }
    return Refuse(failure, WriteStep::Temporary, ELOOP);
}

} // namespace

bool ResolveSaveTarget(const char* path, LinkAtTarget links, char (&out)[PATH_MAX], WriteFailure* failure)
{
    return FinalTarget(path, links, out, failure);
}

FileSave::FileSave(LinkAtTarget links) : FileSave(links, FreshSeed()) {}

FileSave::FileSave(LinkAtTarget links, uint64_t seed) : links_(links), seed_(seed) {}

FileSave::~FileSave() { Discard(); }

void FileSave::Discard()
{
    for (int i = 0; i < count_; ++i)
        ::unlink(files_[i].temporary);
    count_ = 0;
}

bool FileSave::Stage(const char* path, const void* data, size_t size, WriteFailure* failure)
{
    if (count_ >= kMaxFiles)
        return Refuse(failure, WriteStep::Temporary, EMFILE);
    Staged& file = files_[count_];
    file.path = path;
    if (!FinalTarget(path, links_, file.target, failure))
        return false;
    if (std::strlen(file.target) >= kLongestTarget)
        return Refuse(failure, WriteStep::Temporary, ENAMETOOLONG);
    struct stat old;
    const bool exists = ::lstat(file.target, &old) == 0;
    if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
        return Refuse(failure, WriteStep::NotRegular, S_ISDIR(old.st_mode) ? EISDIR : 0);
    const bool replacing = exists && S_ISREG(old.st_mode);
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryAttempts && fd < 0; ++attempt) {
        MakeTemporaryName(file.target, seed_, attempt, file.temporary);
        // O_EXCL refuses every existing name, links included, so nothing
        // planted there is ever opened; a taken name just means another draw.
        // A file that replaces another is private until it has the old mode.
        fd = ::open(file.temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replacing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Refuse(failure, WriteStep::Temporary, errno);
    if (replacing) {
        // The group first: a change of group may clear the set-id bits.
        // Only the owner or a privileged process may choose the group.
        (void)::fchown(fd, uid_t(-1), old.st_gid);
        (void)::fchmod(fd, old.st_mode & 07777);
    }
    int error = 0;
    bool ok = WriteAll(fd, data, size, error);
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(file.temporary);
        return Refuse(failure, WriteStep::Contents, error ? error : EIO);
    }
    ++count_;
    return true;
}

bool FileSave::Commit(WriteFailure* failure, const char** failedPath)
{
    for (int i = 0; i < count_; ++i) {
        if (::rename(files_[i].temporary, files_[i].target) == 0)
            continue;
        const int error = errno;
        if (failedPath)
            *failedPath = files_[i].path;
        // The renamed ones are in place; the rest are not written at all.
        for (int k = i; k < count_; ++k)
            ::unlink(files_[k].temporary);
        count_ = 0;
        return Refuse(failure, WriteStep::Contents, error);
    }
    // Makes the renames themselves durable; a folder that cannot be synced
    // does not undo a write that already replaced the file.
    for (int i = 0; i < count_; ++i) {
        char folder[PATH_MAX];
        FolderOf(files_[i].target, folder);
        SyncFolder(folder);
    }
    count_ = 0;
    if (failure)
        *failure = WriteFailure{};
    return true;
}

bool WriteFileReplacingSeeded(const char* path, const void* data, size_t size, uint64_t seed, WriteFailure* failure,
                              LinkAtTarget links)
{
    FileSave save(links, seed);
    return save.Stage(path, data, size, failure) && save.Commit(failure);
}

bool WriteFileReplacing(const char* path, const void* data, size_t size, WriteFailure* failure, LinkAtTarget links)
{
    FileSave save(links);
    return save.Stage(path, data, size, failure) && save.Commit(failure);
}

std::string WriteFailureText(const char* path, const WriteFailure& failure)
{
    if (failure.step == WriteStep::NotRegular && failure.error == 0)
        return std::string("Cannot save ") + path + ": not a regular file.";
    char reason[256];
    // The GNU strerror_r returns the text, perhaps not in `reason`.
    const char* text = strerror_r(failure.error, reason, sizeof reason);
    return std::string("Cannot save ") + path + ": " + text + ".";
}

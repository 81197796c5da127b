// Whole-file reads and all-or-nothing writes.
#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole regular file into `bytes`. Returns false (and leaves `bytes`
// alone) when the file cannot be opened, sized or read completely, or the
// block for it cannot be had (then *memoryFailed, when given, is set).
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, bool* memoryFailed = nullptr);

// Reads the first `count` bytes of the file into `bytes`; the rest of a longer
// file is never read. False (and `bytes` left alone) when the file cannot be
// opened, holds fewer than `count` bytes or the block cannot be had.
bool ReadFilePrefix(const char* path, size_t count, std::vector<uint8_t>& bytes, bool* memoryFailed = nullptr);

// The size of a regular file, or false when it is not one or cannot be sized.
bool RegularFileSize(const char* path, uint64_t& size);

// Writes all `size` bytes to `fd`, going on after short writes and EINTR.
// False with `error` set to the system's error number (EIO when the file
// took nothing).
bool WriteAll(int fd, const void* data, size_t size, int& error);

// How far a failed replacing write got.
enum class WriteStep : uint8_t {
    Done,           // nothing failed
    NotRegular,     // the path names a folder, FIFO, device or socket: never replaced
    Temporary,      // no temporary could be created beside the path
    Contents,       // writing, flushing, closing or renaming the temporary failed
};
struct WriteFailure {
    WriteStep step = WriteStep::Done;
    int error = 0;  // the system's error number (EISDIR for a folder refused)
};

// What a save does with a symbolic link at the path it writes.
enum class LinkAtTarget : uint8_t {
    // The link itself is replaced by the file: for names the program chose
    // (the fixed "object.3ds" in the current folder), where a link may have
    // been planted to make the program write somewhere else.
    Replace,
    // The link's target is written, in the target's own folder, as editors
    // do: for names the user chose.
    WriteThrough,
};

// The files of one save, each written whole to a fresh temporary beside its
// final place (created with O_CREAT | O_EXCL under a name not used before, so
// no planted link or file is ever opened) and flushed, then renamed into
// place only when all of them are written, in the order they were staged
// (the document that names the others last). A failure before the renames
// leaves every old file whole; the destructor removes what was not renamed.
// A file that is replaced keeps its mode and, where allowed, its group (a
// hard link to it keeps the old contents: the rename makes a new file). A
// path that exists as anything but a regular file or a symbolic link is
// refused: the rename would put the file in place of a folder, FIFO or
// device. Nothing here allocates: a save must work when memory is short.
class FileSave {
public:
    // A document, its buffer or material library, and up to 64 textures.
    static constexpr int kMaxFiles = 66;

    explicit FileSave(LinkAtTarget links);
    // Temporary names drawn from `seed`: TemporaryNameFor(target, seed, 0),
    // (.., 1), ...; tests plant files at them.
    FileSave(LinkAtTarget links, uint64_t seed);
    ~FileSave();
    FileSave(const FileSave&) = delete;
    FileSave& operator=(const FileSave&) = delete;

    // Writes the file's temporary; false with `failure` set.
    bool Stage(const char* path, const void* data, size_t size, WriteFailure* failure = nullptr);
    // Renames every staged file into place; on a failure the rest are removed,
    // `failure` says why and `*failedPath` (when given) names the path staged.
    bool Commit(WriteFailure* failure = nullptr, const char** failedPath = nullptr);

private:
    struct Staged {
        const char* path;           // as the caller named it
        char target[PATH_MAX];      // what the rename replaces
        char temporary[PATH_MAX];
    };
    void Discard();
    LinkAtTarget links_;
    uint64_t seed_;
    int count_ = 0;
    Staged files_[kMaxFiles];
};

// The file a save of `path` replaces, into `out`: `path` itself, or with
// WriteThrough the end of its chain of symbolic links (a relative link read
// from its own folder). False with `failure` set (ELOOP, ENAMETOOLONG when
// a name does not fit PATH_MAX).
bool ResolveSaveTarget(const char* path, LinkAtTarget links, char (&out)[PATH_MAX], WriteFailure* failure);

// One file saved so: `path` is untouched on failure, the temporary removed
// and `*failure` (when given) says what failed.
bool WriteFileReplacing(const char* path, const void* data, size_t size, WriteFailure* failure = nullptr,
                        LinkAtTarget links = LinkAtTarget::Replace);

// The message for a failed save: "Cannot save <path>: <the system's reason>."
std::string WriteFailureText(const char* path, const WriteFailure& failure);

// The same write with the temporary names drawn from `seed`.
bool WriteFileReplacingSeeded(const char* path, const void* data, size_t size, uint64_t seed,
                              WriteFailure* failure, LinkAtTarget links = LinkAtTarget::Replace);
std::string TemporaryNameFor(const char* path, uint64_t seed, int attempt);
